#include "CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace korvane {
namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        throw std::invalid_argument("unknown code page: " + name);
    return converter;
}

// Runs ucnv_convert-style conversion between two converters with the given callbacks.
std::string transcode(UConverter* to, UConverter* from, std::string_view bytes, UErrorCode& status)
{
    std::string out(bytes.size() * 4 + 16, '\0');
    char* target = out.data();
    const char* source = bytes.data();
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
                   nullptr, nullptr, nullptr, nullptr, true, true, &status);
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

} // namespace

CodePage::CodePage(std::string name) : m_name(std::move(name))
{
    openConverter(m_name); // fail early on a name ICU does not know
}

std::string CodePage::nameForLocale(std::string_view locale)
{
    for (const char* traditional : {"zh_TW", "zh_HK", "zh_MO"}) {
        if (locale.starts_with(traditional))
            return "Big5";
    }
    return "GBK";
}

CodePage CodePage::system()
{
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value)
            return CodePage(nameForLocale(value), Known{});
    }
    return CodePage("GBK", Known{});
}

std::optional<std::string> CodePage::encode(std::string_view utf8) const
{
    Converter to = openConverter(m_name);
    Converter from = openConverter("UTF-8");
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(to.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::string out = transcode(to.get(), from.get(), utf8, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return out;
}

std::string CodePage::decode(std::string_view bytes) const
{
    Converter to = openConverter("UTF-8");
    Converter from = openConverter(m_name);
    UErrorCode status = U_ZERO_ERROR;
    std::string out = transcode(to.get(), from.get(), bytes, status);
    return U_FAILURE(status) ? std::string() : out;
}

} // namespace korvane
