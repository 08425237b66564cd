// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace korvane {
namespace {

// ICU is loaded when a code page is first used, not when the program starts: most jobs never
// use one, and loading ICU takes longer than starting the rest of the console program. The
// names are those of the ICU this was built against: its library's major version and the
// versioned names its headers give each function (ucnv_open is ucnv_open_72).
#define KORVANE_TEXT(name) #name
#define KORVANE_ICU_NAME(name) KORVANE_TEXT(name)

struct Icu {
    decltype(&ucnv_open) open;
    decltype(&ucnv_close) close;
    decltype(&ucnv_convertEx) convertEx;
    decltype(&ucnv_setFromUCallBack) setFromUCallBack;
    decltype(&ucnv_setToUCallBack) setToUCallBack;
    UConverterFromUCallback fromUStop; // UCNV_FROM_U_CALLBACK_STOP
    UConverterToUCallback toUStop;     // UCNV_TO_U_CALLBACK_STOP
};

constexpr const char* IcuLibrary = "libicuuc.so." KORVANE_ICU_NAME(U_ICU_VERSION_MAJOR_NUM);

// Named by type only (decltype): a use of the function itself would link ICU in.
template <typename Function>
Function symbolOf(void* library, const char* name)
{
    void* found = ::dlsym(library, name);
    if (!found)
        throw std::runtime_error(std::string("no ") + name + " in " + IcuLibrary);
    return reinterpret_cast<Function>(found);
}

const Icu& icu()
{
    static const Icu loaded = [] {
        void* library = ::dlopen(IcuLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(std::string("cannot load ") + IcuLibrary + ": " + ::dlerror());
        return Icu{
            symbolOf<decltype(&ucnv_open)>(library, KORVANE_ICU_NAME(ucnv_open)),
            symbolOf<decltype(&ucnv_close)>(library, KORVANE_ICU_NAME(ucnv_close)),
            symbolOf<decltype(&ucnv_convertEx)>(library, KORVANE_ICU_NAME(ucnv_convertEx)),
            symbolOf<decltype(&ucnv_setFromUCallBack)>(library, KORVANE_ICU_NAME(ucnv_setFromUCallBack)),
            symbolOf<decltype(&ucnv_setToUCallBack)>(library, KORVANE_ICU_NAME(ucnv_setToUCallBack)),
            symbolOf<UConverterFromUCallback>(library, KORVANE_ICU_NAME(UCNV_FROM_U_CALLBACK_STOP)),
            symbolOf<UConverterToUCallback>(library, KORVANE_ICU_NAME(UCNV_TO_U_CALLBACK_STOP)),
        };
    }();
    return loaded;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { icu().close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(icu().open(name.c_str(), &status));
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
    icu().convertEx(to, from, &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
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
    icu().setFromUCallBack(to.get(), icu().fromUStop, nullptr, nullptr, nullptr, &status);
    icu().setToUCallBack(from.get(), icu().toUStop, nullptr, nullptr, nullptr, &status);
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
