// Saving that never destroys the previous file: everything is written to a temporary in the
// target's folder, and only a temporary whose every write, flush and close succeeded is
// renamed over the target.
#pragma once

#include <cstdio>
#include <string>

enum class SaveResult { Saved, CouldNotCreate, WriteFailed };

// The alert text for a failed save: "Error opening file." or "Error writing file.";
// null for Saved.
const char* saveErrorMessage(SaveResult result);

class SafeFile {
public:
    explicit SafeFile(std::string targetPath);
    ~SafeFile();  // an uncommitted temporary is removed
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Creates the temporary and returns its stream, or null (CouldNotCreate), as for a target
    // that is no regular file or that the user may not write. A link is followed.
    FILE* open(const char* mode);
    FILE* stream() const { return file; }
    // Flushes, syncs and closes the temporary, then renames it over the target.
    // On any failure the temporary is removed and the target is untouched.
    SaveResult commit();
    void abandon();

private:
    std::string target;
    std::string temporary;
    FILE* file = nullptr;
};
