// This thread's kept connection to the store file.
#include "registry/kept_connection.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

std::atomic<std::uint64_t> connections_opened { 0 };

// The process id, kept here so that telling an inherited connection from our own costs no
// system call on every session; a child of fork learns its own id before it runs on.
std::atomic<pid_t> process_id { 0 };

pid_t current_process()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        process_id = getpid();
        pthread_atfork(nullptr, nullptr, [] { process_id = getpid(); });
    });
    return process_id.load(std::memory_order_relaxed);
}

constexpr std::size_t header_length = 100; // SQLite's database header

// A shared, read-only mapping of the first page of a store file, unmapped with it.
class header_mapping_t {
public:
    header_mapping_t() = default;
    header_mapping_t(const header_mapping_t&) = delete;
    header_mapping_t& operator=(const header_mapping_t&) = delete;
    ~header_mapping_t() { reset(); }

    // Maps `file` when it is still the file `identity` names; else leaves nothing mapped.
    void map(const std::filesystem::path& file, store_file_identity identity) noexcept
    {
        reset();
        int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat status { };
        if (fstat(fd, &status) == 0 && status.st_dev == identity.device && status.st_ino == identity.inode) {
            void* address = mmap(nullptr, header_length, PROT_READ, MAP_SHARED, fd, 0);
            if (address != MAP_FAILED)
                bytes = static_cast<const volatile unsigned char*>(address);
        }
        close(fd); // the mapping keeps the file
    }
    void reset() noexcept
    {
        if (bytes)
            munmap(const_cast<unsigned char*>(bytes), header_length);
        bytes = nullptr;
    }
    const volatile unsigned char* get() const noexcept { return bytes; }

private:
    const volatile unsigned char* bytes { nullptr };
};

struct kept_connection_t {
    std::filesystem::path file;
    store_file_identity identity;
    pid_t owner { 0 };
    std::uint64_t serial { 0 };
    std::unique_ptr<sqlite_db_t> db;
    header_mapping_t header; // mapped once the file holds a header
    bool in_use { false };

    ~kept_connection_t() { forget_inherited(); }

    // A connection inherited over fork belongs to the parent; closing it in the child could
    // release the parent's locks on the file, so the child leaves it alone.
    void forget_inherited() noexcept
    {
        if (owner != current_process())
            static_cast<void>(db.release());
    }

    void keep(const std::filesystem::path& opened_file, store_file_identity opened_identity,
        std::uint64_t opened_serial, std::unique_ptr<sqlite_db_t> opened)
    {
        forget_inherited();
        header.reset();
        db = std::move(opened); // closes the connection kept before
        file = opened_file;
        identity = opened_identity;
        owner = current_process();
        serial = opened_serial;
    }

    bool serves(const std::filesystem::path& wanted, const std::optional<store_file_identity>& current) const
    {
        return db && owner == current_process() && current && *current == identity && file == wanted;
    }
};

thread_local kept_connection_t kept;

} // namespace

std::optional<store_file_identity> identify_store_file(const std::filesystem::path& file, std::int64_t* size)
{
    struct stat status { };
    if (stat(file.c_str(), &status) != 0)
        return std::nullopt;
    if (size)
        *size = status.st_size;
    return store_file_identity { status.st_dev, status.st_ino };
}

connection_lease_t connection_lease_t::acquire(const std::filesystem::path& file,
    const std::optional<store_file_identity>& current, store_access access, int busy_timeout_ms)
{
    connection_lease_t lease;
    if (!kept.in_use && kept.serves(file, current)
        && !(access == store_access::write && kept.db->is_read_only())) {
        kept.db->set_access(access);
        kept.in_use = true;
        lease.connection = kept.db.get();
        lease.kept_in_use = &kept.in_use;
        lease.serial_ = kept.serial;
        lease.identity_ = current;
        return lease;
    }
    auto opened = std::make_unique<sqlite_db_t>(file, access, busy_timeout_ms);
    auto const serial = ++connections_opened;
    auto const identity = identify_store_file(file);
    lease.serial_ = serial;
    lease.identity_ = identity;
    if (kept.in_use || !identity) {
        lease.own = std::move(opened);
        lease.connection = lease.own.get();
        return lease;
    }
    kept.keep(file, *identity, serial, std::move(opened));
    kept.in_use = true;
    lease.connection = kept.db.get();
    lease.kept_in_use = &kept.in_use;
    return lease;
}

connection_lease_t::connection_lease_t(connection_lease_t&& other) noexcept
    : connection(std::exchange(other.connection, nullptr))
    , own(std::move(other.own))
    , kept_in_use(std::exchange(other.kept_in_use, nullptr))
    , serial_(other.serial_)
    , identity_(other.identity_)
{
}

connection_lease_t::~connection_lease_t()
{
    if (kept_in_use)
        *kept_in_use = false;
}

const volatile unsigned char* connection_lease_t::mapped_header(std::int64_t file_size) const noexcept
{
    if (!kept_in_use || connection != kept.db.get() || file_size < std::int64_t(header_length))
        return nullptr;
    if (!kept.header.get())
        kept.header.map(kept.file, kept.identity);
    return kept.header.get();
}
