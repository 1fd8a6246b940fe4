#pragma once

// Error codes of the file layer. The program tells these three apart; everything else is "other".
enum EFileError : int {
    kFileOk = 0,
    kFileAccessDenied = 5,
    kFileSharingViolation = 32,
    kFileAlreadyExists = 183,
    kFileOtherError = 1000,
};

// Maps an errno value onto the codes above.
EFileError FileErrorFromErrno(int err);
