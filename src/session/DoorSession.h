// The one session record: everything the door knows about the caller, the line and the running session.
// One instance lives for the whole run; every subsystem reads and writes its fields directly.
// integer fields are 16-bit, long fields 32-bit; flags hold -1 for on and 0 for off, except
// localOnly (1 local, 0 remote) and errorCorrected (nonzero for yes). Texts are CP437 byte strings.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The drop-file format a session was started from; selects the writer at the end of the session.
enum DropFileKind : int16_t {
    kNoDropFile = 0,
    kPcboardSys = 1,
    kUsersSys = 2,
    kDoorSys = 3,
    kCallinfoBbs = 4,
    kChainTxt = 5,
    kDorinfoDef = 6,
    kSfdoorsDat = 7,
    kUserinfoDat = 8,
    kGtuserBbs = 9,
    kTribbsSys = 10,
    kDoor32Sys = 11,
};

struct DoorSession {
    std::string alias{};
    int32_t bytesAllowed{};
    std::string callInfoLine32{};
    std::string sfDoorsLine10{};
    std::string doorSysLine39{};
    std::string connectSpeed{};
    std::string portSpeed{};
    std::string baudLine{};
    int16_t defaultColor{};
    std::string sfDoorsLine9{};
    std::string bbsName{};
    std::string boardName{};
    std::string birthDate{};
    int16_t callerAlarm{};
    std::string nodeChatStatus{};
    std::string city{};
    int16_t commPort{};
    std::string conferenceList{};
    std::string callInfoLine28{};
    int32_t dailyDownloadLimitK{};
    int32_t usersSysLong154{};
    std::string callInfoLine27{};
    int16_t usersSysByte236{};
    int16_t localDisplay{};
    int32_t sfDoorsLine25{};
    int32_t sfDoorsLine27{};
    int32_t filesDownloadedToday{};
    std::string callInfoLine36{};
    int16_t doorsOpened{};
    std::string dorinfoLine13{};
    int32_t downloads{};
    int16_t errorCorrected{};
    std::string callInfoLine10{};
    std::string eventTime{};
    std::string conference{};
    std::string expertMode{};
    std::string expirationDate{};
    int32_t sfDoorsLine16{};
    std::string firstName{};
    std::string sfDoorsLine18{};
    int16_t ansiOn{};
    std::string homePhone{};
    int16_t portIrq{};
    std::string languageExt{};
    int16_t usersSysWord226{};
    std::string sfDoorsLine23{};
    std::string sfDoorsLine22{};
    std::string callInfoLine24{};
    std::string lastCallDate{};
    std::string callInfoLine18{};
    std::string lastFileScanDate{};
    int32_t securityLevel{};
    int16_t localOnly{};
    std::string logonTime{};
    int16_t logonMinute{};
    int32_t logonSeconds{};
    std::string logonTimeText{};
    std::string sfDoorsLine20{};
    int16_t maxDailyFiles{};
    int16_t timeCredits{};
    std::string callInfoLine33{};
    int16_t colorOn{};
    int16_t messagesLeft{};
    int16_t usersSysWord250{};
    std::string fullName{};
    std::string doorSysLine40{};
    int16_t node{};
    std::string sfDoorsLine19{};
    int16_t pageBell{};
    int16_t pageLength{};
    int16_t doorSysParity{};
    std::string password{};
    std::string genDirPath{};
    std::string mainDirPath{};
    int16_t printerOn{};
    std::string programName{};
    std::string protocol{};
    std::string inputText{};
    std::string tribbsLine15{};
    int32_t sfDoorsLine8{};
    std::string dropFilePath{};
    std::string sysopFirstName{};
    std::string sysopFlag{};
    std::string sysopLastName{};
    std::string sysopName{};
    std::string sfDoorsLine17{};
    int16_t dropFileKind{};
    int16_t timeAllowed{};
    std::string lastCallTime{};
    int16_t minutesLeft{};
    int16_t currentMinute{};
    std::string callInfoLine34{};
    int16_t inactivityLimit{};
    int16_t timesOn{};
    int16_t minutesUsed{};
    int32_t callInfoLine16{};
    int32_t downloadedTodayK{};
    int32_t downloadTotalK{};
    int32_t uploadTotalK{};
    int32_t usersSysLong228{};
    int32_t usersSysLong232{};
    int32_t uploads{};
    std::string comment{};
    int16_t userRecord{};
    std::string programVersion{};
    std::string dataPhone{};
    int16_t elapsedToday{};
    int16_t statusHelpShown{};
    int16_t chatActive{};
    std::string portName{};
    std::string doorSysBaud{};
    std::string lineEndText{};
    int16_t minutesInDoor{};
    int16_t noLineEnd{};
    std::string graphicsMode{};
    int32_t lastActivity{};
    int16_t minutesGiven{};
    std::string lastName{};
    int16_t startMinute{};
    std::string secondsLeftText{};
    int16_t timeAdjust{};
    std::string savedDropFilePath{};
    std::string dorinfoSysopFirst{};
    std::string dorinfoSysopLast{};
    std::string doorSysSysopName{};
    int16_t rawText{};
    int16_t cursorRow{};
    int16_t cursorColumn{};
    int16_t lastKeyCode{};
    // What the caller's terminal decodes (CallerCharset: 0 CP437, 1 UTF-8, 2 left to the ANSI probe).
    int16_t callerCharset{};
    // DOOR32.SYS's comm type (0 local, 1 serial, 2 telnet) and the descriptor it names.
    int16_t door32CommType{};
    int32_t door32Handle{};
    std::array<uint8_t, 128> pcbSysRecord{};
    std::array<uint8_t, 258> usersSysRecord{};
};

extern DoorSession session;

// Back to the values of a fresh program start (every number 0, every text empty).
void ResetSession();

// The session's flags as the output and input paths ask them: a caller is on the line (localOnly is not
// 1), and the sysop's local screen is shown (localDisplay is not 0).
bool CallerOnLine();
bool SysopSees();
