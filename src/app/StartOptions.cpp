/*
 * Turns the viewer's command-line words into StartOptions in one left-to-right pass, then checks
 * that the options fit together. Each error stops at once with a message in error. A repeated
 * option overwrites the earlier value.
 */
#include "app/StartOptions.h"

#include <cerrno>
#include <cstdlib>

#include "playback/ListName.h"

namespace corvid {

namespace {

// The first character must be a digit, which rejects the blanks and signs strtoull would accept:
// "-1" would otherwise wrap to a huge value. Trailing text such as "12x" and values above
// UINT32_MAX also fail, and out is left unchanged on failure.
bool ParseCount(const std::string& text, uint32_t& out)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != 0 || value > UINT32_MAX)
        return false;
    out = uint32_t(value);
    return true;
}

} // namespace

bool ParseStartOptions(const std::vector<std::string>& args, StartOptions& o, std::string& error)
{
    bool haveIndex = false, haveFrame = false;
    std::string list;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but is the last word matches no branch and, since it starts
        // with '-', is reported as unexpected. For example, a trailing "--index" gives unexpected
        // "--index".
        const bool hasValue = i + 1 < args.size();
        if (a == "--list" && hasValue) {
            list = args[++i];
            o.kind = KindOfListName(list);
            if (o.kind == kKindNone) {
                error = "unknown list \"" + list + "\" (continuous, event or history)";
                return false;
            }
        } else if (a == "--index" && hasValue) {
            if (!ParseCount(args[++i], o.index)) {
                error = "--index takes a number counted from 0";
                return false;
            }
            haveIndex = true;
        } else if (a == "--frame" && hasValue) {
            if (!ParseCount(args[++i], o.frame)) {
                error = "--frame takes a number counted from 0";
                return false;
            }
            haveFrame = true;
        } else if (a == "--play") {
            o.play = true;
        } else if (a == "--stats" && hasValue) {
            o.statsPath = args[++i];
        } else if (!a.empty() && a[0] != '-' && o.source.empty()) {
            o.source = a;
        } else {
            error = "unexpected \"" + a + "\"";
            return false;
        }
    }
    // --list and --index must both be given or both be missing. "--list event" alone fails here,
    // and so does "--index 3" alone.
    if ((o.kind != kKindNone) != haveIndex) {
        error = "--list and --index go together";
        return false;
    }
    if ((haveFrame || o.play) && o.kind == kKindNone) {
        error = "--frame and --play need --list and --index";
        return false;
    }
    if (o.kind != kKindNone && o.source.empty()) {
        error = "--list needs a SOURCE";
        return false;
    }
    return true;
}

} // namespace corvid
