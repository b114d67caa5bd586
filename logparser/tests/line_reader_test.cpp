// The line reader straight, with blocks small enough that every edge is crossed: each line is
// handed over once, whole or (longer than a block) cut once with its rest skipped, in plain files,
// in the byte ranges a large file is cut into, and in gzip files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <fstream>
#include <random>

#include "reading/line_reader.h"
#include "support/scratch_folder.h"

namespace {

using namespace logparser;
namespace fs = std::filesystem;

struct handed_line {
    std::string text;
    bool cut { false };
    bool operator==(const handed_line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const handed_line& line)
{
    return out << (line.cut ? "cut:" : "whole:") << line.text.size() << ":" << line.text.substr(0, 20);
}

// What the reader must hand over for `lines` with blocks of `block` bytes.
std::vector<handed_line> expected_lines(const std::vector<std::string>& lines, std::size_t block)
{
    std::vector<handed_line> expected;
    for (auto const& line : lines)
        expected.push_back(line.size() >= block ? handed_line { line.substr(0, block), true } : handed_line { line });
    return expected;
}

// The lines with a line end after each, but for the last one unless `last_ended`.
std::string joined(const std::vector<std::string>& lines, bool last_ended)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() || last_ended ? "\n" : "");
    return text;
}

// Lines of every length around the block sizes tried, empty ones, and a long one of junk.
std::vector<std::string> sample_lines()
{
    std::vector<std::string> lines;
    std::mt19937 random(17);
    for (std::size_t length : { 0, 1, 5, 6, 7, 8, 9, 15, 16, 17, 0, 31, 32, 33, 63, 64, 65, 200, 3, 1000, 0, 2 }) {
        std::string line;
        for (std::size_t i = 0; i < length; ++i)
            line += static_cast<char>('a' + random() % 26);
        lines.push_back(line);
    }
    return lines;
}

class line_reader_test : public ::testing::Test {
protected:
    std::vector<handed_line> read(const fs::path& path, std::size_t block, bool compressed, std::uint64_t begin = 0,
        std::uint64_t end = UINT64_MAX)
    {
        std::vector<handed_line> handed;
        read_into(handed, path, block, compressed, begin, end);
        return handed;
    }

    // Reads as above into `handed`, which keeps what was handed over when the read throws.
    void read_into(std::vector<handed_line>& handed, const fs::path& path, std::size_t block, bool compressed,
        std::uint64_t begin = 0, std::uint64_t end = UINT64_MAX)
    {
        line_reader_t reader(block);
        EXPECT_EQ(reader.block_bytes(), block);
        auto sink = [&](std::string_view text, line_end how) {
            handed.push_back({ std::string(text), how == line_end::cut });
        };
        log_source source = open_log_source(path);
        EXPECT_EQ(source.compressed, compressed) << path;
        if (compressed)
            reader.read_gzip(source, control, sink);
        else
            reader.read_plain(source, begin, end, control, sink);
    }

    fs::path write(const std::string& name, const std::string& text)
    {
        fs::path path = folder.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path write_gzip(const std::string& name, const std::string& text)
    {
        fs::path path = folder.path() / name;
        gzFile file = gzopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
        gzclose(file);
        return path;
    }

    scratch_folder folder;
    std::atomic<std::uint64_t> bytes_read { 0 };
    std::atomic<bool> stop { false };
    read_control control { bytes_read, stop };
};

// An over-long line is handed over once, cut at the block's length; its rest is no line of its
// own, however many blocks it spans.
TEST_F(line_reader_test, each_line_is_handed_over_once_whatever_the_block_size)
{
    auto lines = sample_lines();
    for (bool last_ended : { true, false }) {
        std::string text = joined(lines, last_ended);
        auto plain = write("plain.log", text);
        auto packed = write_gzip("packed.log.gz", text);
        for (std::size_t block : { 2u, 7u, 8u, 16u, 33u, 64u, 4096u }) {
            auto expected = expected_lines(lines, block);
            EXPECT_EQ(read(plain, block, false), expected) << "block " << block << ", last ended " << last_ended;
            EXPECT_EQ(read(packed, block, true), expected) << "gzip, block " << block;
        }
    }
}

TEST_F(line_reader_test, the_bytes_read_are_counted)
{
    std::string text = joined(sample_lines(), true);
    read(write("plain.log", text), 16, false);
    EXPECT_EQ(bytes_read.load(), text.size());
}

// The ranges a large file is cut into start at line starts: read one after the other, they hand
// over every line once.
TEST_F(line_reader_test, ranges_cut_at_line_ends_read_every_line_once)
{
    auto lines = sample_lines();
    for (int copy = 0; copy < 3; ++copy)
        lines.insert(lines.end(), lines.begin(), lines.begin() + 22);
    std::string text = joined(lines, true);
    auto path = write("ranges.log", text);
    for (unsigned parts : { 1u, 2u, 5u, 17u, 200u }) {
        auto points = split_points(open_log_source(path), parts);
        ASSERT_EQ(points.size(), parts + 1);
        EXPECT_EQ(points.front(), 0u);
        EXPECT_EQ(points.back(), text.size());
        std::vector<handed_line> handed;
        for (std::size_t p = 0; p + 1 < points.size(); ++p) {
            EXPECT_LE(points[p], points[p + 1]);
            EXPECT_TRUE(points[p] == 0 || points[p] == text.size() || text[points[p] - 1] == '\n') << points[p];
            if (points[p] == points[p + 1])
                continue;
            auto part = read(path, 64, false, points[p], points[p + 1]);
            handed.insert(handed.end(), part.begin(), part.end());
        }
        EXPECT_EQ(handed, expected_lines(lines, 64)) << parts << " parts";
    }
}

TEST_F(line_reader_test, a_missing_file_names_itself_and_the_reason)
{
    try {
        open_log_source(folder.path() / "gone.log");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), (folder.path() / "gone.log").string() + ": No such file or directory");
    }
}

// Each listed log stays open until its reading ends: a listing of more logs than the soft limit
// on descriptors allows still takes every one of them.
TEST_F(line_reader_test, more_logs_than_the_soft_descriptor_limit_are_all_listed)
{
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto open_now
        = static_cast<rlim_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    constexpr rlim_t logs = 200;
    if (saved.rlim_max < open_now + logs + 16)
        GTEST_SKIP() << "the hard limit on descriptors (" << saved.rlim_max << ") leaves no room for the test";
    for (rlim_t i = 0; i < logs; ++i)
        write("site" + std::to_string(i) + ".log", "line\n");
    rlimit low = saved;
    low.rlim_cur = open_now + 40;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::size_t listed = 0;
    std::vector<std::string> unreadable;
    {
        auto listing = find_log_sources({ (folder.path() / "*.log").string() }, {});
        listed = listing.files.size();
        unreadable = listing.unreadable;
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(unreadable, std::vector<std::string> {});
    EXPECT_EQ(listed, logs);
}

// A gzip file cut short (a copy interrupted, a full disk) is damaged, and says so, after every
// whole line before the cut was handed over; zlib itself reads such a file to its end without
// an error.
TEST_F(line_reader_test, a_cut_gzip_file_hands_over_the_lines_before_the_cut_and_then_fails)
{
    auto lines = sample_lines();
    const std::vector<std::string> first(lines.begin(), lines.begin() + 10);
    fs::path path = folder.path() / "cut.log.gz";
    std::uint64_t flushed = 0;
    {
        gzFile file = gzopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::string text = joined(first, true);
        gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
        // Everything before this point can be unpacked from the bytes written so far.
        gzflush(file, Z_SYNC_FLUSH);
        flushed = fs::file_size(path);
        text = joined({ lines.begin() + 10, lines.end() }, true);
        gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
        gzclose(file);
    }
    std::string whole;
    {
        std::ifstream in(path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    struct cut_case {
        const char* what;
        std::size_t length;
        std::vector<std::string> handed;
    };
    const cut_case cases[] = {
        { "inside the header", 5, {} },
        { "at a flush point", flushed, first },
        { "without the trailer", whole.size() - 8, lines },
        { "one byte short", whole.size() - 1, lines },
    };
    for (auto const& c : cases) {
        auto cut = write("cut.log.gz", whole.substr(0, c.length));
        for (std::size_t block : { 16u, 4096u }) {
            std::vector<handed_line> handed;
            try {
                read_into(handed, cut, block, true);
                ADD_FAILURE() << c.what << ": no error";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(
                    std::string(error.what()), cut.string() + ": damaged compressed data (unexpected end of file)")
                    << c.what;
            }
            EXPECT_EQ(handed, expected_lines(c.handed, block)) << c.what << ", block " << block;
        }
    }
    // The whole file reads without an error.
    EXPECT_EQ(read(write("cut.log.gz", whole), 4096, true), expected_lines(lines, 4096));

    // Damage inside the stream is named by zlib's reason, without zlib's own name for the file.
    std::string damaged = whole;
    for (std::size_t i = flushed; i < flushed + 16; ++i)
        damaged[i] = static_cast<char>(~damaged[i]);
    auto bad = write("cut.log.gz", damaged);
    try {
        read(bad, 4096, true);
        ADD_FAILURE() << "damage not seen";
    } catch (const std::runtime_error& error) {
        std::string text = error.what();
        EXPECT_TRUE(text.starts_with(bad.string() + ": damaged compressed data (")) << text;
        EXPECT_EQ(text.find("<fd:"), std::string::npos) << text;
    }
}

} // namespace
