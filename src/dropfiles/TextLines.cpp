// The shared ways of keeping a text drop file's line in the session record, and the short-file stop.
#include "dropfiles/TextLines.h"

#include "console/ConsoleHelpers.h"
#include "console/LocalScreen.h"
#include "errors/Endings.h"
#include "errors/Notice.h"

void ReadField(const LineField& field, const std::string& text) {
    switch (field.kept) {
        case Kept::kText:
            session.*field.text = text;
            break;
        case Kept::kTrimmed:
            session.*field.text = Trim(text);
            break;
        case Kept::kInteger:
            session.*field.integer = ToInteger(text);
            break;
        case Kept::kLong:
            session.*field.longValue = ToLong(text);
            break;
        case Kept::kYesNo:
            session.*field.integer = YesNoFlag(Trim(text));
            break;
        case Kept::kYesNoOne:
            session.*field.integer = Trim(text) == "Y" ? 1 : 0;
            break;
    }
}

std::string WrittenField(const LineField& field) {
    switch (field.kept) {
        case Kept::kText:
        case Kept::kTrimmed:
            return session.*field.text;
        case Kept::kInteger:
            return NumberText(session.*(field.writtenFrom ? field.writtenFrom : field.integer));
        case Kept::kLong:
            return NumberText(session.*field.longValue);
        case Kept::kYesNo:
            return YesNoText(session.*field.integer);
        case Kept::kYesNoOne:
            return session.*field.integer == 1 ? "Y" : "N";
    }
    return {};
}

DropFileText ReadTextDropFile(const ShortFileStop& stop) {
    DropFileText file = ReadDropFile(session.dropFilePath);
    if (file.bytes.size() >= 12) return file;
    Notice("the drop file " + session.dropFilePath + " holds " + std::to_string(file.bytes.size()) +
           " bytes, too few to be one: check what the BBS writes there; nothing was done");
    LocalBell();
    if (stop.lightRed) LocalSetColor(ColorAttribute(12, 0));
    LocalWrite("Error reading " + session.dropFilePath + "\r\n");
    LocalRefresh();
    WaitSeconds(stop.waitSeconds, stop.keyEnds);
    throw ProgramExit{0};
}
