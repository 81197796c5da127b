/* Drops one file on a window the way a file manager does (XDND, version 5):
 *
 *   xdnd_drop WINDOW-ID PATH
 *
 * Exits 0 when the target accepted the drop and said it was finished,
 * 1 on any refusal or after 5 seconds without an answer. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>

/* Plays the source side of an XDND drop against one window. It announces a file list and a
   position, sends the drop once the target's status accepts, serves the path through the selection
   when asked, and waits for the finished message. The display, both windows and the atoms are
   shared statics that main must fill before Send is used. One event loop handles the replies in
   whatever order they arrive, under a single deadline. */
static Display* dpy;
static Window source, target;
static Atom aAware, aEnter, aPosition, aStatus, aDrop, aFinished, aSelection, aUriList, aActionCopy;

/* Sends one client message to the target. The first data word is always the source window, which
   tells the target whom to answer; the four arguments fill the rest, and their meaning depends on
   the message type. */
static void Send(Atom type, long l1, long l2, long l3, long l4)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = dpy;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)source;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(dpy, target, False, NoEventMask, &e);
    XFlush(dpy);
}

/* The next event, or 0 after the deadline. */
static int NextEvent(XEvent* e, const struct timeval* deadline)
{
    for (;;) {
        /* Xlib may already hold events in its own queue, which select cannot see, so the queue is
           checked before each wait. */
        if (XPending(dpy)) {
            XNextEvent(dpy, e);
            return 1;
        }
        struct timeval now, left;
        gettimeofday(&now, NULL);
        if (!timercmp(&now, deadline, <))
            return 0;
        /* Only the time left is waited for, so unrelated events do not extend the deadline. The
           result of select is not needed, as the loop checks the queue and the clock again. */
        timersub(deadline, &now, &left);
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(dpy), &fds);
        select(ConnectionNumber(dpy) + 1, &fds, NULL, NULL, &left);
    }
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: xdnd_drop WINDOW-ID PATH\n");
        return 2;
    }
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "xdnd_drop: no display\n");
        return 1;
    }
    /* Base 0 accepts the window id in decimal or in hex with 0x. */
    target = (Window)strtoul(argv[1], NULL, 0);
    aAware = XInternAtom(dpy, "XdndAware", False);
    aEnter = XInternAtom(dpy, "XdndEnter", False);
    aPosition = XInternAtom(dpy, "XdndPosition", False);
    aStatus = XInternAtom(dpy, "XdndStatus", False);
    aDrop = XInternAtom(dpy, "XdndDrop", False);
    aFinished = XInternAtom(dpy, "XdndFinished", False);
    aSelection = XInternAtom(dpy, "XdndSelection", False);
    aUriList = XInternAtom(dpy, "text/uri-list", False);
    aActionCopy = XInternAtom(dpy, "XdndActionCopy", False);

    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    /* A window without the property still returns Success, but with a count of 0, so both are
       checked. */
    if (XGetWindowProperty(dpy, target, aAware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data)
            != Success
        || count == 0) {
        fprintf(stderr, "xdnd_drop: the window takes no drops\n");
        return 1;
    }
    XFree(data);

    /* Never mapped: the window exists to own the selection and to receive the target's replies.
       Ownership is taken before the first message, so the data can be served as soon as the target
       asks. */
    source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, aSelection, source, CurrentTime);

    char uri[4200];
    /* The path goes in unchanged, without escaping. */
    snprintf(uri, sizeof uri, "file://%s\r\n", argv[2]);

    XWindowAttributes at;
    XGetWindowAttributes(dpy, target, &at);
    const long x = at.x + 100, y = at.y + 100;
    /* The protocol version sits in the top byte. The low bit stays clear because the types fit in
       the message itself, and just one is offered. */
    Send(aEnter, 5L << 24, (long)aUriList, 0, 0);
    /* The position is packed with x in the upper 16 bits and y in the lower: (300, 200) becomes
       0x012C00C8. */
    Send(aPosition, 0, (x << 16) | y, CurrentTime, (long)aActionCopy);

    struct timeval deadline, now, span = {5, 0};
    gettimeofday(&now, NULL);
    timeradd(&now, &span, &deadline);
    int accepted = 0, dropped = 0;
    XEvent e;
    while (NextEvent(&e, &deadline)) {
        if (e.type == ClientMessage && e.xclient.message_type == aStatus) {
            /* Bit 0 of the status says whether the target would take the drop. */
            if (!(e.xclient.data.l[1] & 1)) {
                fprintf(stderr, "xdnd_drop: the window refused the file\n");
                return 1;
            }
            /* A target may send more than one status, but the drop must go out only once. */
            if (!dropped) {
                accepted = 1;
                dropped = 1;
                Send(aDrop, 0, CurrentTime, 0, 0);
            }
        } else if (e.type == SelectionRequest) {
            XSelectionRequestEvent* r = &e.xselectionrequest;
            XEvent reply;
            memset(&reply, 0, sizeof reply);
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = dpy;
            reply.xselection.requestor = r->requestor;
            reply.xselection.selection = r->selection;
            reply.xselection.target = r->target;
            reply.xselection.time = r->time;
            /* A property of None tells the requestor that the conversion was refused. It stays so
               for any target other than text/uri-list. */
            reply.xselection.property = None;
            if (r->target == aUriList) {
                /* The data must be on the requestor's window before the notify below says it is
                   there. */
                XChangeProperty(dpy, r->requestor, r->property, aUriList, 8, PropModeReplace,
                                (unsigned char*)uri, (int)strlen(uri));
                reply.xselection.property = r->property;
            }
            XSendEvent(dpy, r->requestor, False, NoEventMask, &reply);
            XFlush(dpy);
        } else if (e.type == ClientMessage && e.xclient.message_type == aFinished) {
            /* A finished message that comes before any accepting status counts as a failure. */
            return accepted ? 0 : 1;
        }
    }
    fprintf(stderr, "xdnd_drop: no answer from the window\n");
    return 1;
}
