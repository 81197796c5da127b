// The desktop program's entry: not built yet.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "quarvel: the desktop program is not built yet; use quarvel-render\n");
    return 1;
}
