/*
 * Runs `corvid delete-data`. It opens the target through the write gate, which decides whether the
 * card may be written. A set password must then match, and the card header must load. Only after
 * that does CDataDeletion run, asking its questions through a terminal prompt that --yes answers.
 * A refusal, a wrong password or no confirmation exits with 3; read and write failures exit with
 * 1.
 */
#include "cli/DeleteDataCommand.h"

#include "cli/CommandHelp.h"
#include "cli/Messages.h"

#include <cstdio>

#include "card/CardDevice.h"
#include "card/WriteGate.h"
#include "cli/TerminalPrompt.h"
#include "recording/HeaderLoader.h"
#include "tools/CardPasswordCheck.h"
#include "tools/DataDeletion.h"
#include "tools/InitialSettings.h"

namespace corvid::cli {
namespace {

int Usage() { return UsageError("delete-data"); }

} // namespace

int RunDeleteData(const std::vector<std::string>& args) {
    std::string source, password;
    bool recordings = false, reset = false, yes = false, havePassword = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--recordings") recordings = true;
        else if (a == "--reset-settings") reset = true;
        else if (a == "--yes") yes = true;
        else if (a == "--password" && i + 1 < args.size()) {
            password = args[++i];
            havePassword = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, Tr("corvid %s: unknown option '%s'\n"), "delete-data", a.c_str());
            return Usage();
        } else if (source.empty()) source = a;
        else return Usage();
    }
    // At least one of --recordings and --reset-settings is needed.
    if (source.empty() || (!recordings && !reset)) return Usage();

    CCardDevice device;
    const CardWriteGate gate = OpenCardForWrite(device, source);
    if (!gate.IsOpen()) {
        if (gate.verdict == CardWriteVerdict::WriteProtected) std::fprintf(stderr, "%s\n%s\n", Tr(gate.message).c_str(), source.c_str());
        else std::fprintf(stderr, "corvid delete-data: %s: %s\n", source.c_str(), Tr(gate.message).c_str());
        // A gate refusal is reported as status 3, like the other refusals; a card that cannot be
        // opened or is write-protected gives 1.
        return gate.verdict == CardWriteVerdict::Refused ? 3 : 1;
    }
    StoredPasswordCodes codes;
    const uint8_t pw = CheckCardPassword(device, codes);
    if (pw == kPasswordNoCard) {
        std::fprintf(stderr, "%s\n%s\n", Tr(kNotValidCard), source.c_str());
        return 1;
    }
    // The given PIN is compared only with the first stored code copy.
    if (pw == kPasswordSet && (!havePassword || !VerifyPassword(password, codes.copy1))) {
        if (havePassword) std::fprintf(stderr, "%s\n%s\n", Tr(kPasswordWrong), source.c_str());
        else std::fprintf(stderr, Tr("corvid %s: %s: the card has a password; give it with --password PIN\n"), "delete-data", source.c_str());
        return 3;
    }
    CardHeaderState state;
    HeaderLoadOptions opt;
    opt.carPulseOverride = false;
    if (LoadHeader(device, state, opt) != 0) {
        std::fprintf(stderr, "%s\n%s\n", Tr(kNotValidCard), source.c_str());
        return 1;
    }

    TerminalPrompt prompt(yes);
    CDataDeletion deletion(device, state);
    deletion.deleteData = recordings;
    deletion.initialise = reset;
    deletion.configRoot = device.ConfigRoot();
    // The lambda captures device and state by reference, so it may run only while both are alive,
    // which is the span of Run below.
    deletion.loadLists = [&](PassNumbers& passes) { return LoadNewestPasses(device, state.header1, passes); };
    const uint8_t r = deletion.Run(prompt);
    // The device is closed before any result is reported, whatever Run returned.
    device.Close();
    // The missing-terminal case is checked before the deletion result, so answering nothing
    // without --yes always exits with 3.
    if (prompt.NoTerminal()) {
        std::fprintf(stderr, "%s\n", Tr(kNeedYes));
        return 3;
    }
    if (r == kDeletionCancelled) return 3;
    if (r != kDeletionDone) return 1;
    // When both are done, this prints "recorded data deleted, record settings reset"; otherwise it
    // prints one part alone.
    std::printf("%s%s%s\n", recordings ? "recorded data deleted" : "", recordings && reset ? ", " : "",
                reset ? "record settings reset" : "");
    return 0;
}

} // namespace corvid::cli
