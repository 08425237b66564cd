// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocaleText.h"

#include "Utf8.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <streambuf>

namespace korvane::cli {
namespace {

std::string charsetOfLocale()
{
    // The user's locale, read without making it the program's: nothing else here depends on it.
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "", nullptr);
    if (user == nullptr)
        return "UTF-8";
    std::string name = ::nl_langinfo_l(CODESET, user);
    ::freelocale(user);
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "UTF8")
        return "UTF-8";
    return name;
}

bool isUtf8(const std::string& charset)
{
    return charset == "UTF-8";
}

struct IconvCloser {
    void operator()(void* cd) const { ::iconv_close(static_cast<iconv_t>(cd)); }
};
using Iconv = std::unique_ptr<void, IconvCloser>;

Iconv openIconv(const std::string& to, const std::string& from)
{
    const iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
    return Iconv(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

void appendEscape(std::string& out, char32_t ch)
{
    char escape[16];
    if (ch < 0x10000)
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(ch));
    else
        std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(ch));
    out += escape;
}

// A stream buffer that takes UTF-8 and hands the same text, encoded in the locale's set, to
// another buffer. A character cut by a write waits for the rest; what is not UTF-8 at all (a
// name's bytes, which terminalText escapes before they get here) goes through as it is.
class LocaleBuffer final : public std::streambuf {
public:
    LocaleBuffer(std::streambuf* target, Iconv encoder) : m_target(target), m_encoder(std::move(encoder)) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
        m_pending += traits_type::to_char_type(c);
        if (m_pending.size() >= 4096 && sync() != 0)
            return traits_type::eof();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        m_pending.append(s, static_cast<std::size_t>(n));
        if (m_pending.size() >= 4096 && sync() != 0)
            return 0;
        return n;
    }
    int sync() override
    {
        std::string out;
        std::size_t i = 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_pending.data());
        while (i < m_pending.size()) {
            if (bytes[i] < 0x80) {
                out += m_pending[i++];
                continue;
            }
            char32_t ch = 0;
            const int length = utf8::decode(bytes + i, m_pending.size() - i, ch);
            if (length == utf8::Incomplete)
                break; // the rest of the character comes with the next write
            if (length <= 0) {
                out += m_pending[i++];
                continue;
            }
            encodeCharacter(m_pending.substr(i, static_cast<std::size_t>(length)), ch, out);
            i += static_cast<std::size_t>(length);
        }
        m_pending.erase(0, i);
        const auto size = static_cast<std::streamsize>(out.size());
        if (size > 0 && m_target->sputn(out.data(), size) != size)
            return -1;
        return m_target->pubsync();
    }

private:
    void encodeCharacter(const std::string& character, char32_t ch, std::string& out)
    {
        char buffer[16];
        char* in = const_cast<char*>(character.data());
        std::size_t inLeft = character.size();
        char* to = buffer;
        std::size_t outLeft = sizeof buffer;
        if (::iconv(static_cast<iconv_t>(m_encoder.get()), &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
            ::iconv(static_cast<iconv_t>(m_encoder.get()), nullptr, nullptr, nullptr, nullptr);
            appendEscape(out, ch);
            return;
        }
        out.append(buffer, static_cast<std::size_t>(to - buffer));
    }

    std::streambuf* m_target;
    Iconv m_encoder;
    std::string m_pending;
};

} // namespace

const std::string& localeCharset()
{
    static const std::string charset = charsetOfLocale();
    return charset;
}

void printInLocaleCharset()
{
    if (isUtf8(localeCharset()))
        return;
    for (std::ostream* stream : {&std::cout, &std::cerr}) {
        Iconv encoder = openIconv(localeCharset(), "UTF-8");
        if (!encoder)
            return; // a set iconv does not know: printed as UTF-8
        // Never freed: the standard streams flush through it until the very end of the run.
        stream->rdbuf(new LocaleBuffer(stream->rdbuf(), std::move(encoder)));
    }
}

std::optional<std::string> fromLocaleCharset(std::string_view typed)
{
    if (isUtf8(localeCharset())) {
        std::u32string characters;
        if (!decodeUtf8(typed, characters))
            return std::nullopt;
        return std::string(typed);
    }
    const Iconv decoder = openIconv("UTF-8", localeCharset());
    if (!decoder)
        return std::nullopt;
    std::string out(typed.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(typed.data());
    std::size_t inLeft = typed.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    if (::iconv(static_cast<iconv_t>(decoder.get()), &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace korvane::cli
