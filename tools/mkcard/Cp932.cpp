/*
 * Converts UTF-8 text to CP932 bytes with iconv, giving nullopt when the converter cannot be
 * opened or any input is left unconverted.
 */
#include "Cp932.h"

#include <iconv.h>

#include <vector>

namespace corvid::mkcard {

std::optional<std::string> ToCp932(const std::string& utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // CP932 takes at most two bytes for a character that UTF-8 takes at least one byte for, so
    // twice the input size cannot overflow.
    std::vector<char> out(utf8.size() * 2 + 8);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0)
        return std::nullopt;
    return std::string(out.data(), out.size() - outLeft);
}

}  // namespace corvid::mkcard
