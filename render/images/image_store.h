// The bitmaps of a session, each read once and shared by every "BitmapBuffer" instance that
// samples it. A file that cannot be read is reported once in the renderer's message log, by its
// first request: also one that is not a regular file, one larger than the store's limit, and one
// whose read ran out of memory. Different files are read at the same time by the threads that
// ask for them; a thread that asks for a file being read waits for that file alone.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/renderer.h"
#include "render/images/bitmap_limits.h"
#include "render/images/color_space_rules.h"
#include "render/images/mip_image.h"

namespace refhost {

class ImageStore {
public:
    // How the store reads a file: MipImage::read, or a stand-in that tests give.
    using Reader = std::function<std::shared_ptr<const MipImage>(
        const std::string& path, const std::string& space, std::string* error, std::string* note,
        const LoadOptions& options)>;

    ImageStore() = default;
    explicit ImageStore(Reader reader) : reader(std::move(reader)) {}

    // The image at file, read at its first request in the space that the store's rules give
    // the name shownAs has inside the texture folder (else the file's own); null when it
    // cannot be read. The first failure for a file is written to log (when not null), naming
    // it as the plug-in asked for it (shownAs) and where it was looked for; so is a colour
    // space named by the file that cannot be honoured. Up to threads threads build its
    // pyramid. Thread-safe.
    std::shared_ptr<const MipImage> acquire(const std::string& file, const std::string& shownAs,
                                            KivoUtils::KivoMessageLog* log, int threads = 1);

    // Reads file as acquire would read it for shownAs, unless it is read already, and keeps what
    // went wrong for the first acquire of it to report: reading ahead of the requests changes
    // neither the messages nor their count. A read that raises is left to the next request.
    // Thread-safe.
    void prefetch(const std::string& file, const std::string& shownAs, int threads = 1);

    // Apply to images read afterwards; images read already keep theirs.
    void setColorSpaceRules(std::vector<ColorSpaceRule> rules);
    // The most bytes one bitmap may take decoded (LoadOptions::maxBytes; 0: no limit), for
    // images read afterwards. Starts at defaultMaxBitmapBytes().
    void setMaxBitmapBytes(std::size_t bytes);

private:
    // One file in one space, read by the first thread that asks; a null image after the read
    // marks a file that could not be read. The lines for the log wait for the first acquire.
    struct Entry {
        std::string space;  // that a rule gave; empty: the file's own
        std::once_flag read;
        std::shared_ptr<const MipImage> image;
        std::vector<std::string> messages;
        std::atomic<bool> reported{false};
    };

    // The entry of file as shownAs names it, made when missing.
    std::shared_ptr<Entry> entryFor(const std::string& file, const std::string& shownAs);
    // Reads file into entry once, with what went wrong as the entry's messages.
    void readOnce(Entry& entry, const std::string& file, const std::string& shownAs,
                  int threads) const;

    // Guards the rules and the table, never a read.
    std::mutex mutex;
    std::vector<ColorSpaceRule> colorSpaceRules;
    // Keyed by the space that a rule gave (empty: the file's own) and file.
    using Key = std::pair<std::string, std::string>;
    std::map<Key, std::shared_ptr<Entry>> images;
    std::atomic<std::size_t> maxBitmapBytes{defaultMaxBitmapBytes()};
    const Reader reader = MipImage::read;
};

}  // namespace refhost
