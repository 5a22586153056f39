// The card header and the recording-parameter record, as a fresh format
// leaves them (initial settings of the model, areas computed), with the
// scenario's values applied on top.
#pragma once

#include "Bytes.h"
#include "DiskLayout.h"
#include "Scenario.h"

#include <optional>
#include <string>

namespace corvid::mkcard {

struct HeaderImage {
    Sector header{};
    Sector params{};        // used when paramCount is 1
    AreaBounds areas;
    uint32_t first = 0;     // S, the header's sector
    uint32_t last = 0;      // L, the mirror's sector
};

// Header field names accepted in the scenario's "header" object, with offset and width.
struct HeaderField {
    const char* name;
    uint16_t offset;
    uint8_t width;
};
const HeaderField* FindHeaderField(const std::string& name);

// Initial settings of a model (ApplyChoices with the model's default words).
void ResetSettings(uint8_t* header, uint32_t model);
// The settings-block choices of the record settings dialog, applied to a header sector.
void ApplyChoices(uint8_t* header, uint32_t choiceWord, uint32_t sensitivityWord);
// Recording areas for the history class, between the first and last data sectors.
AreaBounds ComputeAreas(const uint8_t* header, uint8_t historyClass, uint32_t first, uint32_t last);

// Sum of the header bytes that the checksum covers (all fields except the checksum, no gaps).
uint32_t HeaderFieldSum(const uint8_t* header);
// Sum of a parameter record's field bytes.
uint32_t ParamFieldSum(const uint8_t* params);

std::optional<HeaderImage> BuildHeader(const Scenario& s, const PartitionPlan& plan, std::string& error);

}  // namespace corvid::mkcard
