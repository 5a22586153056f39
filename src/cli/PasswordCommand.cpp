/*
 * Implements password --check. It reads the card's stored password codes and reports either that
 * the card has no password or whether PIN matches them. The invalid-card and wrong-password
 * messages go to stderr, followed by the source.
 */
#include "cli/PasswordCommand.h"

#include "cli/CommandHelp.h"
#include "cli/Messages.h"

#include <cstdio>

#include "tools/CardPasswordCheck.h"

namespace corvid::cli {

int RunPassword(const std::vector<std::string>& args) {
    std::string source, pin;
    bool check = false;
    // An unknown dash option is reported before the usage. A second source clears the source and
    // stops the loop, so it also ends in the usage error.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--check" && i + 1 < args.size()) {
            check = true;
            pin = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            std::fprintf(stderr, Tr("corvid %s: unknown option '%s'\n"), "password", args[i].c_str());
            return UsageError("password");
        } else if (source.empty()) source = args[i];
        else source.clear(), check = false, i = args.size();
    }
    if (source.empty() || !check) {
        return UsageError("password");
    }
    StoredPasswordCodes codes;
    const uint8_t r = CheckCardPassword(source, codes);
    if (r == kPasswordNoCard) {
        std::fprintf(stderr, "%s\n%s\n", Tr(kNotValidCard), source.c_str());
        return 1;
    }
    if (r == kPasswordNone) {
        std::printf("no password\n");
        return 0;
    }
    if (!VerifyPassword(pin, codes.copy1)) {
        std::fprintf(stderr, "%s\n%s\n", Tr(kPasswordWrong), source.c_str());
        return 1;
    }
    std::printf("password correct\n");
    return 0;
}

} // namespace corvid::cli
