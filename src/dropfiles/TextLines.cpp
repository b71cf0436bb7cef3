// The shared ways of keeping a text drop file's line in the drop-file record, and the short-file stop.
#include "dropfiles/TextLines.h"

#include "base/WaysOut.h"
#include "console/LocalScreen.h"
#include "console/SysopWait.h"
#include "dropfiles/DropFiles.h"
#include "errors/Notice.h"

namespace {

// One switch for the whole program: it stays as last set, and until it is set, stops are shown and
// end the program.
bool dropFileStopsReported = false;

}  // namespace

void ReportDropFileStops(bool report) { dropFileStopsReported = report; }

void StopOnUnusableDropFile(const std::string& explanation, const std::function<void()>& stop) {
    // Thrown before the notice and before stop runs, so a reporting caller gets the explanation
    // alone.
    if (dropFileStopsReported) throw UnusableDropFile{explanation};
    Notice(explanation);
    stop();
    // Neither path returns, as the noreturn declaration requires: when stop comes back,
    // ProgramExit carries exit code 0 up the stack.
    throw ProgramExit{0};
}

void ReadField(const LineField& field, const std::string& text, DropFileRecord& record) {
    // The kept value decides which member pointer is followed. A number that does not fit throws
    // before the assignment, leaving the record's earlier value in place.
    switch (field.kept) {
        case Kept::kText:
            record.*field.text = text;
            break;
        case Kept::kTrimmed:
            record.*field.text = Trim(text);
            break;
        case Kept::kInteger:
            record.*field.integer = ToInteger(text);
            break;
        case Kept::kLong:
            record.*field.longValue = ToLong(text);
            break;
        case Kept::kYesNo:
            // Unlike the TRUE/FALSE line of SFDOORS.DAT, this also switches off a flag that was
            // on.
            record.*field.flag = YesNoFlag(Trim(text));
            break;
    }
}

std::string WrittenField(const LineField& field, const DropFileRecord& record) {
    switch (field.kept) {
        case Kept::kText:
        case Kept::kTrimmed:
            return record.*field.text;
        case Kept::kInteger:
            // A line may go back from another field than it was read into: SFDOORS.DAT reads
            // minutesGiven and writes minutesLeft.
            return NumberText(record.*(field.writtenFrom ? field.writtenFrom : field.integer));
        case Kept::kLong:
            return NumberText(record.*field.longValue);
        case Kept::kYesNo:
            return YesNoText(record.*field.flag);
    }
    return {};
}

DropFileText ReadTextDropFile(const std::string& path, const ShortFileStop& stop) {
    DropFileText file = ReadDropFile(path);
    // Bytes are counted, line ends included: 12 pass and 11 stop. A missing file has already
    // thrown in ReadDropFile.
    if (file.bytes.size() >= 12) return file;
    StopOnUnusableDropFile("the drop file " + path + " holds " + std::to_string(file.bytes.size()) +
                               " bytes, too few to be one: check what the BBS writes there; nothing was done",
                           [&] {
                               LocalBell();
                               if (stop.lightRed) LocalSetColor(ColorAttribute(12, 0));
                               LocalWrite("Error reading " + path + "\r\n");
                               // The refresh comes before the wait so that the message is on the
                               // screen while it lasts.
                               LocalRefresh();
                               WaitSeconds(stop.waitSeconds, stop.keyEnds);
                           });
}
