// Fixtures of the record settings tests: a full-size recorder card held sparsely
// in memory (built byte by byte, not with the reader's records), a scripted user
// and a scripted dialog host.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "card/CardDevice.h"
#include "recording/CardHeaderState.h"
#include "recording/CardImageBuilder.h"
#include "recording/CardPassword.h"
#include "recording/HeaderLoader.h"
#include "tools/ConfigSave.h"
#include "tools/UserPrompt.h"

namespace corvid::settings_test {

using testcard::Bytes;

// An 8 GB card laid out as the recorder leaves it: partition 2 from 931770 to
// the card's end, header copies at both ends, one parameter record after each,
// continuous + event recording, a 12-hour history area.
struct SettingsCard {
    static constexpr uint32_t kSectors = 15523840;
    static constexpr uint32_t S = 931770;
    static constexpr uint32_t L = kSectors - 1;

    std::shared_ptr<testcard::SparseBlockDevice> device;
    CCardDevice card;
    CardHeaderState state;

    // model: header model code; password: 0 = none.
    explicit SettingsCard(uint32_t model = 30, uint16_t password = 1234, uint8_t paramCount = 1) {
        device = std::make_shared<testcard::SparseBlockDevice>(kSectors);
        device->PutSector(0, testcard::MakeMbr({{63, 931707}, {S, kSectors - S}}));
        device->PutSector(63, testcard::MakeFat16Boot());
        testcard::HeaderValues v;
        v.paramCount = paramCount;
        v.modelCode = model;
        v.contStart = S + paramCount + 1;
        v.histEnd = L - paramCount - 1;
        v.histStart = v.histEnd + 1 - 43200;
        v.contEnd = 5000000;
        v.eventStart = 5000001;
        v.eventEnd = v.histStart - 1;
        Bytes h = testcard::MakeHeader(v);
        if (model == 20) {
            h[33] = h[41] = h[49] = 11;
            testcard::Put16(h, 34, 10000);
            h[71] = 1; h[72] = 4; h[73] = 6; h[74] = 7;
        }
        h[136] = password ? 1 : 0;
        testcard::Put16(h, 137, password ? PasswordCode(password) : 0);
        std::vector<Bytes> params(paramCount, testcard::MakeParams());
        testcard::Seal(h, params);
        device->PutSector(S, h);
        device->PutSector(L, h);
        for (size_t i = 0; i < params.size(); ++i) {
            device->PutSector(S + 1 + i, params[i]);
            device->PutSector(L - 1 - i, params[i]);
        }
        card.isDrive = true;
        card.OpenDevice(device);
        Reload();
    }

    // Loads the header as the settings dialog does (no speed-pulse override).
    bool Reload() {
        HeaderLoadOptions o;
        o.carPulseOverride = false;
        return LoadHeader(card, state, o) == 0;
    }
};

struct Asked {
    std::string caption;
    std::string text;
};

// Answers questions from a script (an exhausted script answers No / Cancel) and
// records everything shown.
class ScriptedPrompt : public IUserPrompt {
public:
    std::deque<PromptAnswer> answers;
    std::vector<Asked> asked;
    std::vector<Asked> told;

    ScriptedPrompt& Then(PromptAnswer a) {
        answers.push_back(a);
        return *this;
    }
    bool Ask(const std::string& caption, const std::string& text, bool okCancel) override {
        asked.push_back({caption, text});
        const PromptAnswer a = Next(PromptAnswer::No);
        return a == PromptAnswer::Yes || a == PromptAnswer::Ok;
    }
    PromptAnswer AskButtons(const std::string& caption, const std::string& text, PromptButtons b) override {
        if (b != PromptButtons::YesNoCancel) return IUserPrompt::AskButtons(caption, text, b);
        asked.push_back({caption, text});
        return Next(PromptAnswer::Cancel);
    }
    void Tell(const std::string& caption, const std::string& text) override { told.push_back({caption, text}); }

private:
    PromptAnswer Next(PromptAnswer fallback) {
        if (answers.empty()) return fallback;
        const PromptAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
};

class ScriptedHost : public IConfigSaveHost {
public:
    std::optional<std::string> retyped;   // nullopt: the password dialog is cancelled
    uint8_t backupResult = 1;
    int passwordAsked = 0;
    int backups = 0;
    std::string lastPrompt;

    std::optional<std::string> AskPassword(const std::string& prompt) override {
        ++passwordAsked;
        lastPrompt = prompt;
        return retyped;
    }
    uint8_t RunBackup() override {
        ++backups;
        return backupResult;
    }
};

} // namespace corvid::settings_test
