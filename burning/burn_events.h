#pragma once

#include <cstdint>
#include <string>

namespace slidora {

// Status numbers of OnWriteStatus, as the burner dialog reads them.
enum WriteStatus : int {
    kStatusPreparing = 0,
    kStatusWriting = 1,  // nImageProgress carries the percentage
    kStatusClosingTrack = 4,
    kStatusLeadIn = 5,
    kStatusLeadOut = 6,
    kStatusUpdatingVolume = 8,
    kStatusCompleted = 9,
    kStatusCancelled = 10,
    kStatusError = 11,
};

// fvStatus of OnFileVerify: 0..5 are faults, kVerifyMatched and above are not.
enum VerifyStatus : int {
    kVerifySourceUnreadable = 0,
    kVerifyDiscUnreadable = 1,
    kVerifyContentMismatch = 2,
    kVerifySizeMismatch = 3,
    kVerifyMatched = 6,
};

// Kinds of IWriteErrorX.
enum WriteErrorKind : int {
    kDeviceError = 1,
    kOutputFileError = 2,
    kSourceFileError = 3,
    kSystemError = 5,
};

// IFileErrorX: a code and two texts (what went wrong, and the path concerned).
struct FileError {
    uint32_t code = 0;
    std::string text1;
    std::string text2;
};

// IWriteErrorX.
struct WriteError {
    int kind = 0;
    uint32_t deviceCode = 0;     // kind 1
    std::string deviceTexts[3];  // kind 1
    FileError file;              // kinds 2 and 3
    int32_t systemCode = 0;      // kind 5: errno
    std::string description;     // kinds 5 and others
};

// IDataItemX.
struct DataItem {
    bool flag = true;        // a file (false for a folder)
    std::string discPath;    // "/VIDEO_TS/VIDEO_TS.IFO"
    std::string sourcePath;  // the file it comes from
};

// Receives the engine's events. DataImage::PollEvents calls these on the caller's (GUI) thread only.
class BurnEventHandler {
  public:
    virtual ~BurnEventHandler() = default;
    virtual void OnWriteStatus(int status, int nImageProgress) = 0;
    virtual void OnTrackFileStatus(int nTrackNumber, long lFileIndex, const std::string& sFileName) = 0;
    virtual void OnTrackFileWarning(const FileError& warning) = 0;
    virtual void OnWriteError(const WriteError& error) = 0;
    virtual void OnFileVerifyStart(long lFileCount) = 0;
    virtual void OnFileVerify(int fvStatus, const DataItem& item, long lFileIndex, long lFileCount) = 0;
    virtual void OnFileVerifyComplete(long lMatchedFiles, long lFileCount) = 0;
    virtual void OnItemAdded(const DataItem& item) = 0;
    virtual void OnItemReplaceFile(const DataItem& item) = 0;
    virtual void OnLayoutReset() = 0;
};

}  // namespace slidora
