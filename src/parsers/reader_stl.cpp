// STL, binary and ASCII. Every facet has its own three vertices; the weld
// joins them afterwards. Keywords are matched case-blind (some writers switch
// to upper case), and a binary file may carry a few bytes after its facets.
#include "parsers/foreign_readers.h"
#include "parsers/foreign_text.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 80;
constexpr size_t kFirstFacet = 84;
constexpr size_t kFacetBytes = 50;
constexpr size_t kMinAsciiVertexBytes = 12;   // "vertex 0 0 0"

ReadResult ReadBinaryStl(std::span<const uint8_t> image, ImportedMesh& mesh)
{
    if (image.size() < kFirstFacet)
        return LoadFault::Truncated;
    uint32_t count;
    std::memcpy(&count, image.data() + kHeaderBytes, sizeof count);
    if ((image.size() - kFirstFacet) / kFacetBytes < count)
        return LoadFault::CountBeyondFile;
    if (count > uint32_t(INT32_MAX / 3))
        return LoadFault::TooManyElements;
    // Every facet has three vertices of its own, all distinct: straight to the weld.
    AppendWeldedStlFacets(image.data() + kFirstFacet, count, mesh);
    return {};
}

ReadResult ReadAsciiStl(std::span<const uint8_t> image, VertexSpace& space)
{
    space.positions.reserve(image.size() / kMinAsciiVertexBytes / 8);
    TextCursor text(image);
    std::vector<int64_t> facet;         // this facet's vertices
    auto flush = [&] {
        AddPolygonFan(facet.data(), facet.size(), space);
        facet.clear();
    };
    while (true) {
        const std::string_view w = text.Word();
        if (w.empty())
            break;
        if (EqualsCaseBlind(w, "vertex")) {
            Float3 p;
            if (!WordToFloat(text.Word(), p.x) || !WordToFloat(text.Word(), p.y) || !WordToFloat(text.Word(), p.z))
                return text.AtEnd() ? LoadFault::Truncated : LoadFault::BadNumber;
            if (space.positions.size() >= size_t(INT32_MAX))
                return LoadFault::TooManyElements;
            facet.push_back(int64_t(space.positions.size()));
            space.positions.push_back(p);
        } else if (EqualsCaseBlind(w, "facet") || EqualsCaseBlind(w, "endfacet") || EqualsCaseBlind(w, "endsolid")) {
            flush();
        }
    }
    flush();
    return {};
}

} // namespace

ReadResult ReadStl(std::span<const uint8_t> image, ImportedMesh& mesh)
{
    size_t i = 0;
    while (i < image.size() && (image[i] == ' ' || image[i] == '\t' || image[i] == '\r' || image[i] == '\n'))
        ++i;
    const bool solid = image.size() - i >= 5 && EqualsCaseBlind({reinterpret_cast<const char*>(image.data() + i), 5}, "solid");
    const bool text = solid && !std::memchr(image.data(), 0, std::min(image.size(), kFirstFacet));
    if (!text)
        return ReadBinaryStl(image, mesh);
    VertexSpace space;
    const ReadResult r = ReadAsciiStl(image, space);
    if (!r)
        return r;
    AppendWelded(space, nullptr, mesh);
    return {};
}
