// The help texts: usage, the button table, the keys that press no button.
#include "shell/help_text.h"

#include "io/file_formats.h"
#include "render/thread_choice.h"

#include <algorithm>
#include <array>
#include <cstring>

// clang-format off
const ButtonHelp kButtonHelp[34] = {
    {"rotary",     "F12",               "y, x, z, cust",            "Chooses the axis the object turns about; \"cust\" stops the turning and the object follows a left-button drag in the view."},
    {"mot. blur",  "F1",                "on, off (starts off)",     "Motion blur: each frame starts from a smeared copy of the last picture instead of black."},
    {"zoom in",    "F3, keypad +, wheel up", "-",                   "Shows the object 1.2 times bigger."},
    {"zoom out",   "F4, keypad -, wheel down", "-",                 "Shows the object 0.8 times as big."},
    {"tex. mapp.", "F5",                "p.xy, p.xz, p.yz, sph.",   "How the texture is laid on the object: projected along z, y or x, or around a sphere."},
    {"ran. light", "Tab",               "-",                        "New random light colours and directions."},
    {"dr. model",  "Space",             "21 models (name at top left)", "The next drawing model, from 0 \"Shadow + spot light\" to 20 \"Depth peeling transparency\"."},
    {"bumps",      "F6",                "rand, tex",                "Makes the bump map anew: random bumps, or bumps from the texture."},
    {"texture",    "F7",                "str., xor, none",          "Fills the texture with stripes, an xor pattern or plain white; the bump map follows."},
    {"save obj.",  "F8",                "-",                        "Writes the object as last drawn to \"object.asc\" and \"object.3ds\" in the current folder."},
    {"run / stop", "F11",               "stop, run (starts run)",   "Starts or stops the turning."},
    {"cur.segm.",  "F9",                "2 states, not shown",      "Nothing else."},
    {"do displ.",  "D",                 "-",                        "Pushes every vertex out along its normal, the farther the brighter the texture under it (see dsp factor, set t. col, t&d wh|pos)."},
    {"do triang.", "T",                 "-",                        "Splits every triangle into four, with a new vertex in the middle of every edge."},
    {"cur object", "F2",                "file, hrt, tetr",          "Replaces the object: the last object file read again, a heart, or a tetrahedron."},
    {"rand. shd.", "U",                 "255 states, not shown",    "New random directions of the spot light and of the light that casts the floor shadow."},
    {"edit mesh.", "V",                 "off, vert, face, edge",    "Mesh editing: the object stops turning, markers show the vertices, faces or edges, and a left-button drag moves the one picked."},
    {"set t.area", "W",                 "on, off (starts off)",     "Shows the texture-area rectangle; its two corner handles can be dragged in the view."},
    {"set t. col", "C",                 "whit, blck",               "The texture colour that \"do displ.\" leaves in place: white or black."},
    {"dsp factor", "F",                 "1, 2, 3, 4",               "How far \"do displ.\" pushes: 1 farthest, 4 least (before the first press a little farther than 1)."},
    {"bezier sr.", "B",                 "off, pot, cup, spoo",      "Builds a surface of Bezier patches as the object: teapot, cup or spoon; \"off\" makes the \"cur object\" choice again."},
    {"set ap tol", "A",                 "1 to 7 (starts 2)",        "The tolerance of \"Rm red ver\": 1 merges only vertices almost at one place, 7 the farthest apart."},
    {"b.der.edit", "E",                 "on, off (starts off)",     "Shows the control net of a Bezier surface with its handles."},
    {"t&d wh|pos", "mouse only",        "whol, posi",               "Which vertices \"do displ.\" moves: all, or only those facing the viewer (its key F presses \"dsp factor\")."},
    {"speed",      "S",                 "idle, full",               "\"full\" drops the pause of 3 ms after every frame."},
    {"rm unu ver", "H",                 "-",                        "Removes the vertices no face uses."},
    {"Long pipe",  "P",                 "off, edit, calc",          "\"edit\": the view becomes the pipe's curve editor (drag the control points, turn with the right button); \"calc\": builds the tube along the curve as the object; \"off\": makes the \"cur object\" choice again."},
    {"Lp segs cn", "I",                 "2, 4, 8, 11 (starts 8)",   "The number of curve segments of the pipe; its control points start again as a circle."},
    {"Lp Bez/Bsp", "mouse only",        "Bezr, Bspl",               "The pipe's curve: cubic Bezier or uniform cubic B-spline (its key I presses \"Lp segs cn\", as it does for the rows below)."},
    {"Lp quality", "mouse only",        "1, 2, 3, 4",               "Points per pipe segment: 4, 8, 12 or 16 (12 before the first press)."},
    {"NextM edit", "mouse only",        "on, off (starts off)",     "Shows the editor panel below the buttons: its three handles move, push back and scale the object merged with M."},
    {"Rm red ver", "mouse only",        "255 states, not shown",    "Merges vertices that lie within the \"set ap tol\" tolerance of each other."},
    {"Draw norm.", "mouse only",        "off, tri., vert",          "Draws the face or the vertex normals over the object."},
    {"Norm. care", "mouse only",        "off, on",                  "With \"on\", \"Rm red ver\" merges only vertices whose normals agree as well."},
};
// clang-format on

namespace {

// The Ctrl+S row names the extensions of the save table.
constexpr std::string_view kSaveAsHead = "\"Save as\": writes the object to a file; its extension (";
constexpr std::string_view kSaveAsTail = ") names the format.";
constexpr size_t kSaveAsHelpSize = kSaveAsHead.size() + kSaveExtensionsSpaced.size() - 1 + kSaveAsTail.size() + 1;
constexpr std::array<char, kSaveAsHelpSize> SaveAsHelp()
{
    std::array<char, kSaveAsHelpSize> text{};
    size_t at = 0;
    for (const char c : kSaveAsHead)
        text[at++] = c;
    for (size_t i = 0; i + 1 < kSaveExtensionsSpaced.size(); ++i)
        text[at++] = kSaveExtensionsSpaced[i];
    for (const char c : kSaveAsTail)
        text[at++] = c;
    return text;
}
constexpr auto kSaveAsHelp = SaveAsHelp();

// One row of the second table: the keys as the user reads them, and their effect. Both fields
// point to string literals, so nothing here owns or frees memory.
struct KeyHelp {
    const char* keys;
    const char* does;
};

const KeyHelp kOtherKeys[] = {
    {"M", "Merges an object file (3DS, ASC or a foreign mesh) into the object (the editor panel of \"NextM edit\" "
          "places it)."},
    {"N", "Replaces the object by an object file (3DS, ASC or a foreign mesh); dropping one on the window does the "
          "same."},
    {"X", "Loads a 512 x 512 RAW texture."},
    {"L", "Drawing model 21, \"File colours\", on or off: the file's own colours and textures under white lights "
          "(clay grey without them), its points as round dots; a press of \"dr. model\" goes back to the cycle."},
    {"Ctrl+S", kSaveAsHelp.data()},
    {"Ctrl+Z", "Takes back the last change of the object (up to 32 steps)."},
    {"Ctrl+Y, Ctrl+Shift+Z", "Makes the change taken back again."},
    {"Print, Ctrl+P", "Saves the view as quarvel-YYYYMMDD-HHMMSS.png (in your Pictures folder, else here)."},
    {"F10", "Shows this table."},
    {"Escape", "Ends the program."},
};

// Counts the characters of the last column alone. A full line of the table is longer by the three
// columns before it and their gaps.
constexpr size_t kDoesColumnWidth = 60;
// The headings go through the same row code as the buttons in the plain text, and their lengths
// are the least widths of the first three columns.
constexpr const char* kHeader[4] = {"Button", "Keys", "States", "What a press does"};

// Appends the text, then spaces up to the width. A text of 5 characters and a width of 8 gives
// three spaces; a text as long as the width or longer is added whole, without spaces and without
// being cut. Lengths are in bytes, which equals columns for the plain ASCII used here.
void Pad(std::string& out, const char* text, size_t width)
{
    out += text;
    for (size_t n = std::strlen(text); n < width; ++n)
        out += ' ';
}

} // namespace

namespace {

// "OBJECT-FILE may be ..." with every extension an Open reads, in lines of
// at most 80 bytes.
std::string OpenedFormatsText()
{
    std::string text, line = "OBJECT-FILE may be a 3DS or ASC object, or a mesh file:";
    for (const OpenExtension& e : kOpenExtensions) {
        if (e.by == OpenedBy::Program)
            continue;
        const std::string word = "." + std::string(e.extension);
        if (line.size() + 1 + word.size() > 80) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return text + line + "\n";
}

} // namespace

std::string UsageText()
{
    return std::string("usage: quarvel [--threads N|design] [OBJECT-FILE]\n"
                       "Shows a 3DS or ASC object turning in a window; without OBJECT-FILE it asks for one.\n")
           + OpenedFormatsText() + "--threads: worker threads (default $"
           + kThreadsVariable
           + ", else the usable cores); 'design' keeps\n"
             "two bands for models 0..13 and four quarters for 15..20. The pictures are the same.\n"
             "QUARVEL_FPS=1 prints the frame rate once a second.\n";
}

std::string ButtonHelpText()
{
    // The widths start from the headings, so a column whose entries are all shorter still has room
    // for its title.
    size_t width[3] = {std::strlen(kHeader[0]), std::strlen(kHeader[1]), std::strlen(kHeader[2])};
    // A full pass over the table is needed before the first row is written, since the longest
    // entry may stand in the last row.
    for (const ButtonHelp& b : kButtonHelp) {
        width[0] = std::max(width[0], std::strlen(b.label));
        width[1] = std::max(width[1], std::strlen(b.keys));
        width[2] = std::max(width[2], std::strlen(b.states));
    }
    std::string out = "The control panel's 34 buttons (a press by mouse or key moves a button to its next state):\n\n";
    // The last column is wrapped at word ends, its lines under each other.
    const size_t indent = width[0] + width[1] + width[2] + 6;
    // Writes one row: three padded columns and the wrapped fourth. Each padding adds a gap of 2,
    // and these three gaps are the 6 in the indent, so changing one means changing the other.
    auto row = [&](const char* a, const char* b, const char* c, const char* d) {
        Pad(out, a, width[0] + 2);
        Pad(out, b, width[1] + 2);
        Pad(out, c, width[2] + 2);
        std::string line;
        // Takes one word per turn. The last word has no space after it, so its length is found
        // from the end of the string.
        for (const char* w = d; *w;) {
            const char* end = std::strchr(w, ' ');
            const size_t n = end ? size_t(end - w) : std::strlen(w);
            // The 1 is the space that would go before the word. With 55 characters in the line, a
            // word of 4 makes 60 and still fits, while one of 5 makes 61 and starts a new line. An
            // empty line takes any word, so one longer than the column is written whole and the
            // loop cannot get stuck.
            if (!line.empty() && line.size() + 1 + n > kDoesColumnWidth) {
                out += line + "\n" + std::string(indent, ' ');
                line.clear();
            }
            if (!line.empty())
                line += ' ';
            line.append(w, n);
            w += n;
            // Runs of spaces count as one break, and spaces at the end of the text add no empty
            // word. The closing zero is not a space, so the skip stops there.
            while (*w == ' ')
                ++w;
        }
        // The loop writes a line only when the next word does not fit, so the last one is still
        // waiting here. An empty description also ends up here and closes its row.
        out += line + "\n";
    };
    row(kHeader[0], kHeader[1], kHeader[2], kHeader[3]);
    for (const ButtonHelp& b : kButtonHelp)
        row(b.label, b.keys, b.states, b.does);
    out += "\nKeys that press no button (with Ctrl held, letter keys press no button):\n\n";
    // The second table gets a width of its own, since its key names have nothing to do with the
    // button columns. Its descriptions are not wrapped.
    size_t keyWidth = 0;
    for (const KeyHelp& k : kOtherKeys)
        keyWidth = std::max(keyWidth, std::strlen(k.keys));
    for (const KeyHelp& k : kOtherKeys) {
        Pad(out, k.keys, keyWidth + 2);
        out += k.does;
        out += '\n';
    }
    out += "The mouse wheel over the view zooms as \"zoom in\" and \"zoom out\" do, one step per notch.\n";
    return out;
}

std::string ButtonHelpMarkdown()
{
    // The row of dashes must have as many columns as the heading above it, or Markdown does not
    // show a table. The headings are written out here and not taken from kHeader, so a change of
    // wording has to be made in both.
    std::string out = "| Button | Keys | States | What a press does |\n|---|---|---|---|\n";
    // Used for the texts taken from the tables, while the bars that part the columns are added
    // directly and stay unescaped. The label "t&d wh|pos" comes out as "t&d wh\|pos" and remains
    // in one cell.
    auto cell = [&](const char* text) {
        // A vertical bar inside a cell would end it.
        for (const char* c = text; *c; ++c) {
            if (*c == '|')
                out += '\\';
            out += *c;
        }
    };
    // No padding or wrapping is needed, as the Markdown viewer sets the column widths. The labels
    // are put in quotation marks, outside the cell text.
    for (const ButtonHelp& b : kButtonHelp) {
        out += "| ";
        out += '"';
        cell(b.label);
        out += "\" | ";
        cell(b.keys);
        out += " | ";
        cell(b.states);
        out += " | ";
        cell(b.does);
        out += " |\n";
    }
    // The empty line in front ends the button table; without it these lines would be read as
    // further rows of four columns.
    out += "\n| Other keys | What they do |\n|---|---|\n";
    for (const KeyHelp& k : kOtherKeys) {
        out += "| ";
        cell(k.keys);
        out += " | ";
        cell(k.does);
        out += " |\n";
    }
    return out;
}
