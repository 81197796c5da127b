// Extensions and the lists of formats made from the tables.
#include "io/file_formats.h"

#include <algorithm>
#include <vector>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

} // namespace

std::string_view ExtensionOf(std::string_view path, char (&lower)[16])
{
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || name.size() - dot - 1 >= sizeof lower)
        return {};
    const std::string_view ext = name.substr(dot + 1);
    for (size_t i = 0; i < ext.size(); ++i)
        lower[i] = Lower(ext[i]);
    return {lower, ext.size()};
}

bool IsOpenExtension(std::string_view extension, OpenedBy by)
{
    return std::any_of(std::begin(kOpenExtensions), std::end(kOpenExtensions),
                       [&](const OpenExtension& e) { return e.by == by && e.extension == extension; });
}

std::string JoinedWithOr(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

std::string SaveExtensionList()
{
    std::vector<std::string> names;
    for (const SaveFormatName& f : kSaveFormats)
        names.push_back("." + std::string(f.extension));
    return JoinedWithOr(names);
}

std::string SaveFormatList()
{
    std::vector<std::string> names;
    for (const SaveFormatName& f : kSaveFormats)
        if (!f.described.empty())
            names.emplace_back(f.described);
    return JoinedWithOr(names);
}
