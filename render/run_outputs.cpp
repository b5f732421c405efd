#include "render/run_outputs.h"

#include "bee/bee_textures.h"
#include "files/paths.h"
#include "files/same_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace {

// The frame's own files, films and glTF scenes aside.
std::vector<FrameFile> frameFiles(const RenderOptions& options, long frame) {
    std::vector<FrameFile> files;
    for (const OutputPattern& output : options.outputs)
        for (const OutputPattern& file : frameOutputs(output)) files.push_back({framePath(file.pattern, frame), file.kind});
    return files;
}

// The patterns of the output's files: its one file for the whole run, or its frame files.
std::vector<OutputPattern> filePatterns(const OutputPattern& output) {
    return holdsWholeRun(output) ? std::vector<OutputPattern>{output} : frameOutputs(output);
}

}  // namespace

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> checkOutputFolders(const RenderOptions& options) {
    for (const OutputPattern& output : options.outputs) {
        const std::string folder = folderOf(output.pattern);
        if (!isFolder(folder)) return "cannot write " + output.pattern + ": the folder " + folder + " does not exist";
    }
    return std::nullopt;
}

std::optional<std::string> refuseInputsAsOutputs(const RenderOptions& options, const std::string& textures) {
    std::vector<std::pair<std::string, std::string>> inputs;  // what it is, its path
    for (const char* texture : kBeeTextureFiles) inputs.emplace_back("the texture", textures + "/" + texture);
    if (options.posePath) inputs.emplace_back("the --pose file", *options.posePath);
    if (options.keysPath) inputs.emplace_back("the --keys file", *options.keysPath);
    for (const OutputPattern& output : options.outputs) {
        const FrameList all = holdsWholeRun(output) ? FrameList() : options.frames;
        for (const OutputPattern& file : filePatterns(output)) {
            for (long frame : framesOnDisk(file.pattern, all)) {
                const std::string path = holdsWholeRun(output) ? file.pattern : framePath(file.pattern, frame);
                for (const auto& [what, input] : inputs)
                    if (sameFile(path, input))
                        return path + " is " + what + " " + input + " itself: the output needs another name";
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> refuseExisting(const RenderOptions& options) {
    if (!options.noOverwrite) return std::nullopt;
    for (const OutputPattern& output : options.outputs) {
        const FrameList all = holdsWholeRun(output) ? FrameList() : options.frames;
        for (const OutputPattern& file : filePatterns(output)) {
            const std::string& pattern = file.pattern;
            const std::vector<long> existing = framesOnDisk(pattern, all);
            if (existing.empty()) continue;
            const std::string path = holdsWholeRun(output) ? pattern : framePath(pattern, existing.front());
            std::string more;
            if (existing.size() > 1) more = " (and " + std::to_string(existing.size() - 1) + " more)";
            return path + " exists" + more + "; with -n no file is replaced, so nothing was drawn";
        }
    }
    return std::nullopt;
}

std::optional<std::string> clearStaleFiles(const RenderOptions& options) {
    if (options.unclaimStale) {
        std::string error;
        // The markers sit beside each frame's first own file, as takeFrame makes them.
        const auto own = std::find_if(options.outputs.begin(), options.outputs.end(),
                                      [](const OutputPattern& output) { return !holdsWholeRun(output); });
        const long removed =
            own == options.outputs.end() ? 0 : unclaimStale(frameOutputs(*own).front().pattern, options.frames, error);
        if (removed < 0) return error;
        if (removed > 0 && !options.quiet)
            std::fprintf(stderr, "armaton-render: removed %ld stale claim%s\n", removed, removed == 1 ? "" : "s");
    }
    if (options.skipExisting || options.claim) {
        // What killed jobs left half-written under hidden names.
        long removed = 0;
        for (const OutputPattern& output : options.outputs) {
            std::string error;
            const long gone = removeStaleTemporaries(output.pattern, options.frames, error);
            if (gone < 0) return error;
            removed += gone;
        }
        if (removed > 0 && !options.quiet)
            std::fprintf(stderr, "armaton-render: removed %ld stale temporar%s\n", removed, removed == 1 ? "y" : "ies");
    }
    return std::nullopt;
}

// --skip-existing and --claim: a frame whose every file is whole is done; with --claim, one
// whose marker another job made is taken, and one this job claims is checked again, for
// another job may have finished it in between. broken grows by the files found there but
// not whole, which drawing the frame replaces.
Turn takeFrame(const RenderOptions& options, long frame, std::shared_ptr<FrameClaim>& claim, std::string& error,
               long& broken) {
    if (!options.skipExisting && !options.claim) return Turn::Draw;
    const std::vector<FrameFile> files = frameFiles(options, frame);
    if (files.empty()) return Turn::Draw;
    FrameOnDisk disk = frameOnDisk(files);
    if (disk.done) return Turn::Done;
    if (options.claim) {
        claim = claimFrame(files.front().path, error);
        if (!claim) return Turn::Taken;
        disk = frameOnDisk(files);
        if (disk.done) {
            claim.reset();
            return Turn::Done;
        }
    }
    broken += disk.broken;
    return Turn::Draw;
}

