// A cursor over text in memory for the small readers: words, numbers and
// line ends, never past the end of the image.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct TextCursor {
    const char* at;
    const char* end;

    explicit TextCursor(std::span<const uint8_t> image)
        : at(reinterpret_cast<const char*>(image.data())), end(at + image.size())
    {
    }

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
    static bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

    bool AtEnd() const { return at >= end; }
    void SkipSpaces() { while (at < end && IsSpace(*at)) ++at; }
    void SkipBlanks() { while (at < end && (IsSpace(*at) || IsLineEnd(*at))) ++at; }
    // Past the end of this line and its line end (LF, CR LF or CR alone).
    void SkipLine()
    {
        while (at < end && !IsLineEnd(*at))
            ++at;
        if (at < end && *at == '\r')
            ++at;
        if (at < end && *at == '\n')
            ++at;
    }
    // On this line only: true when nothing but spaces (or a `comment` start) is left.
    bool LineDone(char comment = 0)
    {
        SkipSpaces();
        return at >= end || IsLineEnd(*at) || (comment && *at == comment);
    }
    // The next word on any line (blanks and line ends skipped first).
    std::string_view Word()
    {
        SkipBlanks();
        const char* from = at;
        while (at < end && !IsSpace(*at) && !IsLineEnd(*at))
            ++at;
        return {from, size_t(at - from)};
    }
    // The next word on this line only (empty at its end).
    std::string_view LineWord()
    {
        SkipSpaces();
        const char* from = at;
        while (at < end && !IsSpace(*at) && !IsLineEnd(*at))
            ++at;
        return {from, size_t(at - from)};
    }
};

// A whole word as a float or double (a leading '+' allowed); false when it is
// not one.
template <typename Real>
inline bool WordToReal(std::string_view w, Real& v)
{
    if (!w.empty() && w[0] == '+')
        w.remove_prefix(1);
    if (w.empty())
        return false;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

inline bool WordToFloat(std::string_view w, float& v) { return WordToReal(w, v); }
inline bool WordToDouble(std::string_view w, double& v) { return WordToReal(w, v); }

// A whole word as an integer; trailing text after the digits is allowed only
// from `stop` on (OBJ's "7/2/5").
inline bool WordToInteger(std::string_view w, int64_t& v, char stop = 0)
{
    if (!w.empty() && w[0] == '+')
        w.remove_prefix(1);
    if (w.empty())
        return false;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc())
        return false;
    return r.ptr == w.data() + w.size() || (stop && *r.ptr == stop);
}

inline bool EqualsCaseBlind(std::string_view w, std::string_view lowerWord)
{
    if (w.size() != lowerWord.size())
        return false;
    for (size_t i = 0; i < w.size(); ++i) {
        const char c = w[i] >= 'A' && w[i] <= 'Z' ? char(w[i] - 'A' + 'a') : w[i];
        if (c != lowerWord[i])
            return false;
    }
    return true;
}
