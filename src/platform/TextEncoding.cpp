/*
 * Converts text with iconv in 256-byte output chunks. A conversion that cannot be opened gives
 * nullopt, which Cp932ToUtf8 turns into an empty string.
 */
#include "platform/TextEncoding.h"

#include <cerrno>
#include <iconv.h>

namespace corvid {
namespace {

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (ok()) iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Converts; on an invalid or incomplete sequence either substitutes (when
// `replacement` is given, skipping one input byte) or fails.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in,
                                   const char* replacement) {
    IconvHandle cd(to, from);
    if (!cd.ok()) return std::nullopt;
    std::string out;
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buf[256];
    while (inLeft > 0) {
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf, size_t(outPtr - buf));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means the buffer filled. What fit is already appended, so the loop goes
            // on with a fresh buffer.
            if (errno == E2BIG) continue;
            if (!replacement) return std::nullopt;
            out += replacement;
            // Skipping exactly one byte lets conversion resume right after it; the next byte is
            // tried afresh.
            ++inPtr;
            --inLeft;
        }
    }
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    // A call with no input writes any pending shift-state reset into the buffer.
    iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buf, size_t(outPtr - buf));
    return out;
}

} // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    // The replacement is U+FFFD encoded in UTF-8.
    auto r = Convert("UTF-8", "CP932", cp932, "\xEF\xBF\xBD");
    return r ? *r : std::string();
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    // There is no replacement here, so any character that cannot be converted makes the whole
    // result nullopt.
    return Convert("CP932", "UTF-8", utf8, nullptr);
}

} // namespace corvid
