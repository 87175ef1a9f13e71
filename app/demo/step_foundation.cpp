#include <ostream>

#include "app/demo/demo_steps.h"
#include "foundation/db/zv_db.h"
#include "foundation/log/ms_log.h"

namespace app {

// The app's own storage: the day log and the database with its tables.
bool demoFoundation(DemoContext& ctx) {
    MSLog::logIntial();
    MSLog::setLogLevel(MSLog::Info);
    MSLOG_INFO("%@, %@", "zelvo", "demo started");
    MSLog::flush();
    ctx.out << "  log folder: " << MSLog::logDirectory() << "\n";

    auto db = ZVDB::sharedDb();
    if (!db) {
        ctx.out << "  the database could not be opened\n";
        return false;
    }
    auto tables = db->tableNames();
    ctx.out << "  database: " << db->dbPath() << " (" << tables.size() << " tables)\n   ";
    for (auto& t : tables) ctx.out << " " << t;
    ctx.out << "\n";
    return !tables.empty();
}

}  // namespace app
