/*
 * Holds the help text for every command in one constant table. Lookups by name and the overview
 * listing both read from it. PrintOverview writes each entry's name and summary, and
 * PrintCommandHelp or UsageError write one entry's full help. UsageError also gives the exit
 * status 2 that the overview's "wrong command line" line describes. AsksForHelp only scans the
 * arguments for -h or --help; the caller decides what to print.
 */
#include "cli/CommandHelp.h"

#include <cstring>
#include <iterator>

namespace corvid::cli {

namespace {

// The table has fifteen entries, and the overview lists them in this order. The name has to match
// the exact command word, because FindCommandHelp compares names as they are. Each help text ends
// in a newline, since fputs adds none. Several texts state the same index rule: --index and frame
// numbers count from zero, while the No. column, `backup --select` rows and output file numbers
// count from one. AddSelection and OpenExportRecording keep these conventions.
constexpr CommandHelpEntry kCommands[] = {
    {"info", "partition table, card header copies, settings and parameter records",
     "usage: corvid info SOURCE [--json]\n"
     "\n"
     "Prints the partition table, both copies of the card header, the record settings\n"
     "and the parameter records of a card or card image, as a table or as JSON.\n"
     "Takes no index; partition numbers in the output count from one.\n"},
    {"list", "the continuous, event and history recordings of a source",
     "usage: corvid list SOURCE [--json] [--stats [--read-cost MS,MBPS]]\n"
     "\n"
     "Lists the continuous, event and history recordings of a card, card image or\n"
     "backup folder as the viewer's lists show them. The No. column counts from one;\n"
     "the commands that take --index count from zero (No. minus 1). --stats prints\n"
     "the reads made and their modelled time (MS milliseconds per read, MBPS MB/s).\n"},
    {"frame", "one frame's data (time, acceleration, position) and its picture",
     "usage: corvid frame SOURCE --list continuous|event|history --index I --frame F\n"
     "         [--json] [--picture OUT.png|OUT.ppm]\n"
     "\n"
     "Prints the data of frame F of recording I and can save its picture.\n"
     "I counts from zero (the row's No. minus 1); F counts from zero.\n"},
    {"samples", "every frame's time, speed, acceleration and position as CSV or GPX",
     "usage: corvid samples SOURCE --list continuous|event|history --index I [--csv | --gpx]\n"
     "         [--out FILE]\n"
     "\n"
     "Writes the logged values of every frame of recording I (standard output, or FILE).\n"
     "I counts from zero (the row's No. minus 1); the frame column counts from zero.\n"
     "--csv (the default) writes the header row\n"
     "  frame,time,speed_kmh,acc_x_g,acc_y_g,acc_z_g,latitude,longitude\n"
     "and a row per frame: time as local ISO 8601 with its UTC offset\n"
     "(2024-05-01T10:00:00+09:00, empty when the frame has no valid time), speed in km/h,\n"
     "accelerations in G with three decimals, latitude and longitude in decimal degrees\n"
     "(WGS 84, seven decimals); speed, latitude and longitude are empty without a GPS fix.\n"
     "--gpx writes a GPX 1.1 track with a point for every frame that has a fix, its time\n"
     "in UTC, and in <extensions> (namespace urn:corvid-mono:samples:1) <corvid:frame>,\n"
     "<corvid:speed> in km/h and <corvid:heading> in degrees clockwise from north.\n"
     "A history recording is read on its own.\n"},
    {"movie", "a section of a recording as Motion-JPEG AVI files",
     "usage: corvid movie SOURCE --list continuous|event --index I --out DIR --name NAME\n"
     "         [--from TIME --to TIME] [--rate RATE] [--subtitles date,speed,position,acceleration]\n"
     "         [--overwrite] [--split-size BYTES]\n"
     "\n"
     "I counts from zero (the row's No. minus 1); TIME is \"YYYY-MM-DD HH:MM:SS\" (local);\n"
     "without --from/--to the whole recording is converted. RATE is one of the choices\n"
     "the recording offers (\"10コマ/秒\" or just 10; default: the first). Files are\n"
     "DIR/NAME_001.avi, DIR/NAME_002.avi, ... (a new file past --split-size, default 1 GiB;\n"
     "the file numbers count from one).\n"},
    {"kml", "the GPS track of a recording as a KML document",
     "usage: corvid kml SOURCE --list continuous|event|history --index I --out DIR [--name NAME]\n"
     "         [--points N] [--no-points] [--no-route] [--width W] [--colour RRGGBB] [--alpha A]\n"
     "         [--icon-host URL] [--overwrite]\n"
     "\n"
     "I counts from zero (the row's No. minus 1). Writes DIR/NAME.kml (default name\n"
     "KV_%Y%m%d_%H%M%S of the first frame): a point every N-th frame with a fix\n"
     "(1..31, default 10) and the route (width 1..11, default 5; colour RRGGBB,\n"
     "default 000000; transparency A 0..255, default 100).\n"},
    {"search", "the moments of a history recording when speed or acceleration cross thresholds",
     "usage: corvid search SOURCE --index I [--speed KMH] [--accel-x G] [--accel-y G] [--accel-z G]\n"
     "         [--json]\n"
     "\n"
     "Searches history recording I (counting from zero, the row's No. minus 1) as the\n"
     "history page's search does: --speed finds the frames where the speed reaches KMH\n"
     "(0: where the vehicle stops); each --accel-* ticks that axis, and a frame is a hit\n"
     "when every ticked axis crosses +-G (two decimals, above 9.99 cut to 9.99). With\n"
     "both, a hit needs both. At most 1000 hits (then \"result\" is 1). Frames count\n"
     "from zero. JSON: {\"result\", \"hits\": [{\"no\", \"frame\", \"time\"}]}.\n"},
    {"still", "frames of a recording as 1920x960 JPEG pictures of the sphere view",
     "usage: corvid still SOURCE --list continuous|event --index I --out DIR\n"
     "         (--frame F | --from F --seconds S [--rate RATE])\n"
     "\n"
     "I counts from zero (the row's No. minus 1), F is a frame number counting from zero.\n"
     "--frame F saves that frame (\"表示中の静止画\"); --from F --seconds S saves\n"
     "the frames of S seconds from F at RATE (\"コマ数指定\"). RATE is one of the\n"
     "items the recording offers (\"10コマ/秒\", \"2コマ/分\", ...; default: the first).\n"
     "Files are DIR/YYYYMMDD_HHMMSS_NNN.jpg (the frame's time and its number counting\n"
     "from one). Prints {\"step\", \"from\", \"end\", \"files\": [...]} as JSON. Needs no display.\n"},
    {"print", "frames of a recording with their data as a PDF printout",
     "usage: corvid print SOURCE --list continuous|event --index I --from F\n"
     "         [--seconds S [--rate RATE]] [--per-page 1|4] --pdf OUT.pdf\n"
     "\n"
     "The pages the viewer prints, written to OUT.pdf (A4): frame F alone\n"
     "(\"表示中の静止画\"), or with --seconds the frames of S seconds from F at RATE\n"
     "(\"コマ数指定\"; RATE as for `corvid still`, default the first item). Each\n"
     "picture is the sphere view with the frame number, time, acceleration and GPS\n"
     "lines; one or four pictures a page. I and F count from zero. Prints {\"file\",\n"
     "\"pages\", \"pictures\", \"from\", \"step\"} as JSON. Needs no display.\n"},
    {"backup", "copies recordings of a card into a backup folder",
     "usage: corvid backup SOURCE --out DIR (--all | --select LIST:N[,N...] ...) [--json]\n"
     "\n"
     "Copies all recordings, or the chosen rows, into a new backup folder below DIR.\n"
     "LIST is continuous, event or history; N is the row's No. as `corvid list` shows\n"
     "it: N counts from one.\n"},
    {"settings", "shows or changes the recorder settings kept on the card",
     "usage: corvid settings SOURCE [--json] [--password PIN]\n"
     "       corvid settings SOURCE --set NAME=VALUE ... [--yes] [--password PIN]\n"
     "\n"
     "Shows the recorder settings kept on the card as the record settings dialog\n"
     "fills them, or changes them and saves them with the dialog's checks and\n"
     "questions. NAME is the dialog's label, the English key or the control id;\n"
     "VALUE is an item's text or its index, which counts from zero (combos), a number\n"
     "(sliders), 1/0 or on/off (check boxes), text (SD card ID, password), YYYY-MM-DD\n"
     "(date) or HH:MM:SS (time). Settings are applied in the order given, each as\n"
     "the user would change its control; a disabled control (\"---\") cannot be set.\n"
     "Setting \"model\" also presses \"機種変更を実行\".\n"
     "\n"
     "  key                  id     label\n"
     "  recordMethod         25800  録画方法\n"
     "  resolution           25801  解像度 (K-22)\n"
     "  frameRate            25802  録画コマ数\n"
     "  eventFrameRate       20103  イベント記録コマ数 (read-only)\n"
     "  eventTime            20807  イベント記録時間\n"
     "  audio                20810  音声記録\n"
     "  historyTime          20805  履歴記録時間\n"
     "  historyRate          20811  履歴記録コマ数\n"
     "  overwriteContinuous  20900  上書きモード(常時録画)\n"
     "  overwriteEvent       20901  上書きモード(イベント記録)\n"
     "  overwriteHistory     20902  上書きモード(履歴記録)\n"
     "  beep                 21000  ビープ音\n"
     "  cardId               20100  SDカードID\n"
     "  password             20101  パスワード\n"
     "  setDateTime          20202  設定する (date-time setting, config/time.ini)\n"
     "  date                 21300  (date picker)\n"
     "  time                 21301  (time picker)\n"
     "  model                21002  使用機種\n"
     "  cardModel            20102  SDカードの設定 (read-only)\n"
     "  gSensor              21100  Gセンサ記録\n"
     "  simpleMode           20200  簡単設定モード\n"
     "  sensitivity          20700  感度\n"
     "  impact               20701  衝撃\n"
     "  startBrake           20702  急発進/急ブレーキ (K-22: 急発進)\n"
     "  steering             20703  急ハンドル\n"
     "  suddenBrake          20705  急ブレーキ (K-22)\n"
     "  selfAdjust           20201  設置角度検出を実行 (config/selfadj.ini)\n"
     "  multiBattery         20903  マルチバッテリー接続\n"
     "  offTimer             20905  オフタイマー設定\n"
     "  settingSource        20904  利用する設定\n"
     "\n"
     "Saving asks the dialog's questions on the terminal; --yes answers them yes,\n"
     "except \"バックアップしますか？\", which it answers no (back the card up\n"
     "beforehand); the re-entry of a changed password is taken from --set.\n"
     "Without a terminal and without --yes nothing is written. A card with a\n"
     "password needs --password PIN (or asks for it on the terminal).\n"
     "config/time.ini and config/selfadj.ini live on the card's FAT partition. They\n"
     "are read from a card image file or an unmounted disk as well, but written only\n"
     "through the card's mounted file system: elsewhere the two stay as they are.\n"},
    {"format", "formats a card for a recorder model (quick or full)",
     "usage: corvid format TARGET (--quick|--full) [--keep-settings] [--model K-21|K-22] [--yes]\n"
     "\n"
     "Formats the card or card image TARGET for the recorder. --quick rewrites the\n"
     "management areas, --full also clears the recording areas. --keep-settings keeps\n"
     "the card's record settings; --model chooses the model of a card that has none.\n"
     "Asks before writing; without a terminal only --yes lets it write.\n"
     "Takes no index.\n"},
    {"delete-data", "deletes the recorded data or resets the record settings",
     "usage: corvid delete-data SOURCE [--recordings] [--reset-settings] [--password PIN] [--yes]\n"
     "\n"
     "Deletes the recorded data (--recordings) and/or resets the record settings\n"
     "(--reset-settings); at least one of the two is needed. A card with a password\n"
     "needs --password PIN. Without a terminal only --yes lets it write.\n"
     "Takes no index.\n"},
    {"password", "checks a card's password",
     "usage: corvid password SOURCE --check PIN\n"
     "\n"
     "Says whether PIN is the card's password (exit status 0) or not (1), or that\n"
     "the card has none. Takes no index.\n"},
    {"version-info", "the firmware versions kept on a card",
     "usage: corvid version-info SOURCE\n"
     "\n"
     "Prints the firmware versions the recorder left on the card's FAT partition\n"
     "(SOURCE is the card, its mount point, a card image file or a backup folder).\n"
     "Takes no index.\n"},
};

} // namespace

// The count comes back through the reference, and the pointer is to the first entry of the static
// table, which lives for the whole run.
const CommandHelpEntry* CommandHelpTable(size_t& count) {
    // std::size takes the array's length at compile time, so adding an entry needs no other change
    // here.
    count = std::size(kCommands);
    return kCommands;
}

// Names are compared exactly and case-sensitively. "Backup" or "backup " finds nothing.
const CommandHelpEntry* FindCommandHelp(std::string_view name) {
    // A linear scan over the table, returning the first entry whose name matches.
    for (const CommandHelpEntry& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// Writes the usage lines, one line per command, and then the notes that hold for all commands.
void PrintOverview(std::FILE* out) {
    std::fputs("usage: corvid COMMAND ...\n"
               "       corvid COMMAND --help\n"
               "\n"
               "commands:\n", out);
    // The name is padded to 13 columns. The longest name, "version-info" at 12 characters, still
    // leaves a space before the summary; a longer name would push its summary out of line.
    for (const CommandHelpEntry& c : kCommands) std::fprintf(out, "  %-13s %s\n", c.name, c.summary);
    // The exit-status line lists 0, 1 and 2. Some commands also return 3, as the delete-data
    // header states.
    std::fputs("\n"
               "SOURCE is a card image file, a whole-disk block device or the mount point\n"
               "of the card's FAT partition. --index counts recordings from zero (the No.\n"
               "of `corvid list` minus 1); `corvid backup --select` takes the No. itself.\n"
               "Messages are in Japanese when LC_ALL, LC_MESSAGES or LANG names a Japanese\n"
               "locale, in English otherwise.\n"
               "\n"
               "exit status: 0 done, 1 failed, 2 wrong command line.\n", out);
}

void PrintCommandHelp(std::string_view name, std::FILE* out) {
    // An unknown name prints nothing at all, without even a newline.
    if (const CommandHelpEntry* c = FindCommandHelp(name)) std::fputs(c->help, out);
}

int UsageError(std::string_view name) {
    // The help goes to stderr, so standard output stays free for any JSON a caller expects.
    PrintCommandHelp(name, stderr);
    return 2;
}

bool AsksForHelp(int argc, const char* const* argv) {
    // Every argument is checked, including argv[0] and the values of options. A value spelled
    // "--help", such as an output file name, therefore counts as a request for help. The strcmp
    // calls need each argv[i] below argc to be non-null.
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
    return false;
}

} // namespace corvid::cli
