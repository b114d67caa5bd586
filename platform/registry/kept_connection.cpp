// This thread's kept connection to the store file.
#include "registry/kept_connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace {

std::atomic<std::uint64_t> connections_opened { 0 };

struct kept_connection_t {
    std::filesystem::path file;
    store_file_identity identity;
    pid_t owner { 0 };
    std::uint64_t serial { 0 };
    std::unique_ptr<sqlite_db_t> db;
    bool in_use { false };

    ~kept_connection_t() { forget_inherited(); }

    // A connection inherited over fork belongs to the parent; closing it in the child could
    // release the parent's locks on the file, so the child leaves it alone.
    void forget_inherited() noexcept
    {
        if (owner != getpid())
            static_cast<void>(db.release());
    }

    void keep(const std::filesystem::path& opened_file, store_file_identity opened_identity,
        std::uint64_t opened_serial, std::unique_ptr<sqlite_db_t> opened)
    {
        forget_inherited();
        db = std::move(opened); // closes the connection kept before
        file = opened_file;
        identity = opened_identity;
        owner = getpid();
        serial = opened_serial;
    }

    bool serves(const std::filesystem::path& wanted, const std::optional<store_file_identity>& current) const
    {
        return db && owner == getpid() && current && *current == identity && file == wanted;
    }
};

thread_local kept_connection_t kept;

} // namespace

std::optional<store_file_identity> identify_store_file(const std::filesystem::path& file)
{
    struct stat status { };
    if (stat(file.c_str(), &status) != 0)
        return std::nullopt;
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
