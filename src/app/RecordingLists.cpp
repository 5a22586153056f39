/*
 * Maps recording kinds to list tabs and headers, orders list rows for a header click, and measures
 * and cuts list texts by their CP932 byte length. ListSortState keeps one direction bit per
 * column. SortOrder turns the column and direction into a permutation of row indexes, taking start
 * times and periods from the session by the index that each row's No. text names. Cp932Length and
 * EllipsizeText share the same per-character byte counting.
 */
#include "app/RecordingLists.h"

#include "platform/TextEncoding.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace corvid {

const char* ListColumnHeader(int column, uint8_t kind)
{
    switch (column) {
    case 0: return "選択";
    case 1: return "No.";
    case 2: return "時刻";
    // Only column 3 depends on the kind: trigger for event lists, period for the others.
    case 3: return kind == kKindEvent ? "トリガ" : "期間";
    case 4: return "機器ID";
    case 5: return "SDカードID";
    default: return "";
    }
}

int TabOfKind(uint8_t kind)
{
    switch (kind) {
    case kKindContinuous: return 1020;
    case kKindEvent: return 1021;
    case kKindHistory: return 1022;
    // Any other kind has no tab and gives 0, just as an unknown tab gives kind 0 below.
    default: return 0;
    }
}

uint8_t KindOfTab(int tab)
{
    switch (tab) {
    case 1020: return kKindContinuous;
    case 1021: return kKindEvent;
    case 1022: return kKindHistory;
    default: return 0;
    }
}

uint8_t FirstListKind(size_t continuous, size_t event, size_t history)
{
    if (continuous > 0) return kKindContinuous;
    if (event > 0) return kKindEvent;
    if (history > 0) return kKindHistory;
    return kKindContinuous;
}

bool ListSortState::Click(int column)
{
    column_ = column;
    // The direction is read before the bit flips: a column's first click returns false and sets
    // its bit, and the second returns true and clears it.
    const bool reversed = Reversed(column);
    bits_ ^= 1u << column;
    return reversed;
}

long RecordingIndexOfNo(const std::string& no)
{
    long value = 0;
    const auto [end, ec] = std::from_chars(no.data(), no.data() + no.size(), value);
    // The whole string must be a decimal number: "12" gives 11, while "", "0", "-3", " 12" or
    // "12a" give -1.
    if (ec != std::errc() || end != no.data() + no.size() || value < 1)
        return -1;
    return value - 1;
}

namespace {

// The bytes the recorder's texts compare by: their CP932 form.
std::string CompareBytes(const std::string& utf8)
{
    std::optional<std::string> bytes = Utf8ToCp932(utf8);
    // Text with no CP932 form compares by its UTF-8 bytes instead.
    return bytes ? *bytes : utf8;
}

// Number of the "No." text as the list compares it (a text that is no number is 0).
long NoNumber(const std::string& no)
{
    long value = 0;
    // Unlike RecordingIndexOfNo, leading digits count even with text after them: "12a" is 12 and
    // "abc" is 0.
    std::from_chars(no.data(), no.data() + no.size(), value);
    return value;
}

} // namespace

std::vector<size_t> SortOrder(const std::vector<ShownRow>& rows, int column, bool reversed, uint8_t kind,
                              const SortValues& values)
{
    // Keys once per row, then one stable sort. Each key is ordered so that "less" is
    // the column's first-click order.
    struct Key {
        int64_t number = 0;
        std::string bytes;
    };
    std::vector<Key> keys(rows.size());
    bool byText = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ShownRow& row = rows[i];
        // Rows whose No. gives -1 take key 0 in columns 2 and 3, as do all rows when the session
        // supplies no function.
        const long index = RecordingIndexOfNo(row.texts.no);
        switch (column) {
        case 0: keys[i].number = row.ticked ? 0 : 1; break; // ticked first
        case 1: keys[i].number = NoNumber(row.texts.no); break;
        case 2: keys[i].number = index >= 0 && values.startTime ? values.startTime(size_t(index)) : 0; break;
        case 3:
            if (kind == kKindEvent) {
                byText = true;
                keys[i].bytes = CompareBytes(row.texts.periodOrTrigger);
            } else {
                keys[i].number = index >= 0 && values.period ? values.period(size_t(index)) : 0;
            }
            break;
        case 4: byText = true; keys[i].bytes = CompareBytes(row.texts.deviceId); break;
        case 5: byText = true; keys[i].bytes = CompareBytes(row.texts.cardId); break;
        default: break;
        }
    }
    // Texts sort in descending byte order on the first click.
    const bool descending = byText != reversed;
    auto less = [&](size_t a, size_t b) {
        // Descending swaps the operands instead of negating the result, so the comparison stays a
        // strict weak order and ties stay ties.
        const Key& x = keys[descending ? b : a];
        const Key& y = keys[descending ? a : b];
        if (byText)
            return std::lexicographical_compare(x.bytes.begin(), x.bytes.end(), y.bytes.begin(), y.bytes.end(),
                                                [](char c, char d) {
                                                    // Bytes compare unsigned, so bytes from 0x80 up sort
                                                    // after ASCII.
                                                    return static_cast<unsigned char>(c) <
                                                           static_cast<unsigned char>(d);
                                                });
        return x.number < y.number;
    };
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // stable_sort keeps rows with equal keys in their shown order, e.g. all unticked rows in
    // column 0.
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

std::string PlaylistText(const ListRow& row)
{
    return row.time + " [" + row.periodOrTrigger + "]";
}

namespace {

// Length of the UTF-8 sequence that starts with byte c.
size_t SequenceLength(unsigned char c)
{
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// CP932 bytes of one character starting at text[i].
size_t CharBytes(const std::string& text, size_t i, size_t length)
{
    if (length == 1)
        return 1;
    // Half-width katakana U+FF61..U+FF9F (EF BD A1 .. EF BE 9F) are single bytes.
    if (length == 3 && i + 2 < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]), b1 = static_cast<unsigned char>(text[i + 1]),
                   b2 = static_cast<unsigned char>(text[i + 2]);
        const uint32_t cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        if (cp >= 0xFF61 && cp <= 0xFF9F)
            return 1;
    }
    // Every other multibyte character, four-byte ones included, counts two bytes.
    return 2;
}

} // namespace

size_t Cp932Length(const std::string& utf8)
{
    size_t bytes = 0;
    for (size_t i = 0; i < utf8.size();) {
        // A sequence cut short at the end of the text is clamped to the bytes left.
        const size_t length = std::min(SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        bytes += CharBytes(utf8, i, length);
        i += length;
    }
    return bytes;
}

std::string EllipsizeText(const std::string& utf8, size_t limit)
{
    if (Cp932Length(utf8) <= limit)
        return utf8;
    static constexpr char kEllipsis[] = "...";
    // Three bytes are kept for the ellipsis: the default limit of 27 leaves 24, and a limit of 3
    // or less leaves only the ellipsis.
    const size_t room = limit > 3 ? limit - 3 : 0;
    size_t bytes = 0, cut = 0, lastWordEnd = std::string::npos;
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = std::min(SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const size_t charBytes = CharBytes(utf8, i, length);
        if (bytes + charBytes > room)
            break;
        // A space that follows a non-space marks where a word ended, so a run of spaces records
        // only its first.
        if (utf8[i] == ' ' && i > 0 && utf8[i - 1] != ' ')
            lastWordEnd = i;
        bytes += charBytes;
        i += length;
        cut = i;
    }
    // A word that reaches the limit exactly ends there too.
    if (cut < utf8.size() && utf8[cut] == ' ')
        lastWordEnd = cut;
    // Example: "abc def ghi" at limit 8 fits "abc d" in 5 bytes and ends at the space, giving
    // "abc..."; with no space, the cut falls after the last whole character.
    const size_t end = lastWordEnd != std::string::npos ? lastWordEnd : cut;
    return utf8.substr(0, end) + kEllipsis;
}

bool PressHitsItem(int y, int itemCount, int firstVisible, int itemHeight)
{
    // Example: with 10 items and the 8th at the top, 3 rows remain, or 111 pixels, so a press at y
    // 120 misses.
    return y < (itemCount - firstVisible) * itemHeight;
}

} // namespace corvid
