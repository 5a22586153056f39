/*
 * Decides whether a card needs a password by loading both header copies and requiring a K21 or K22
 * model in copy 1 and matching password codes in both copies. The path overload opens the card,
 * delegates to the device overload and closes it again. VerifyPassword compares typed text against
 * the code stored in copy 1.
 */
#include "tools/CardPasswordCheck.h"

#include "recording/CardPassword.h"
#include "recording/HeaderLoader.h"
#include "tools/InitialSettings.h"

namespace corvid {

uint8_t CheckCardPassword(CCardDevice& device, StoredPasswordCodes& codes) {
    // Cleared first, so every early return leaves both codes at zero unless the header load
    // succeeded.
    codes = {};
    CardHeaderState st;
    HeaderLoadOptions opt;
    opt.carPulseOverride = false;
    if (LoadHeader(device, st, opt) != 0) return kPasswordNoCard;
    codes.copy1 = st.header1.passwordCode.Get();
    codes.copy2 = st.header2.passwordCode.Get();
    const uint32_t m = st.header1.modelCode.Get();
    if (m != kModelK21 && m != kModelK22) return kPasswordNoCard;
    if (codes.copy1 != codes.copy2) return kPasswordNoCard;
    return (st.header1.passwordSet.Get() != 0 || st.header2.passwordSet.Get() != 0) ? kPasswordSet : kPasswordNone;
}

uint8_t CheckCardPassword(const std::string& path, StoredPasswordCodes& codes, const CardSourceResolver& resolver) {
    codes = {};
    CCardDevice d;
    d.isDrive = true;
    d.SetResolver(resolver);
    if (!d.Open(path)) return kPasswordNoCard;
    const uint8_t r = CheckCardPassword(d, codes);
    d.Close();
    return r;
}

bool VerifyPassword(std::string_view text, uint16_t storedCode1) {
    const uint16_t v = PasswordValue(text);
    if (v >= 1000 && v <= 9999) {
        size_t chars = 0; // characters, not bytes
        // Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10, so a
        // three-byte character counts once.
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) ++chars;
        if (chars != 4) return false;
    }
    return PasswordMatches(v, storedCode1);
}

} // namespace corvid
