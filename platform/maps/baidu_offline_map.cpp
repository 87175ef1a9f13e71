/*
 * Simulates the kit's offline city packages: a catalogue of cities, downloads that advance on a
 * timer, and import of package files from a folder. BaiduOfflineMap objects hold no download state
 * themselves; they work on the one shared store, so all of them see the same downloads. start and
 * update mark an entry Waiting and make sure the timer runs; each tick moves entries on and stops
 * the timer once none is running. Changes reach the delegates through notify, after the store has
 * been updated.
 */
#include "platform/maps/baidu_offline_map.h"

#include <algorithm>

#include "platform/runtime/application.h"
#include "platform/runtime/files.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"

namespace platform::maps {

namespace {

// packageFileText writes this followed by the city's number, as in "BMKOL 7", and scan takes it
// apart again; the space at the end is part of the match.
constexpr const char* kBaiduPackageMagic = "BMKOL ";

// The pointer leads into the vector, so it holds until that vector is changed. With duplicate ids
// the first one wins.
const BaiduOfflineCity* baiduFindIn(const std::vector<BaiduOfflineCity>& cities, int cityID) {
    for (const auto& c : cities)
        if (c.record.cityID == cityID) return &c;
    return nullptr;
}

}  // namespace

BaiduOfflineStore& BaiduOfflineStore::shared() {
    static BaiduOfflineStore store;
    return store;
}

void BaiduOfflineStore::reset() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    catalog_.clear();
    flat_.clear();
    local_.clear();
    // Maps made before a reset can still be used, but they are told of nothing more, since create
    // is where a map is registered.
    services_.clear();
    rate_ = 1 << 20;
}

void BaiduOfflineStore::setCatalog(std::vector<BaiduOfflineCity> cities) {
    catalog_ = std::move(cities);
    // A province's cities are packages of their own, centred with the province
    // unless listed on their own as well.
    flat_ = catalog_;
    // If province 10 has cities 11 and 12 and 11 is also listed on its own, flat_ ends up as 10,
    // 11, 12, with 11 keeping its own centre and version. A city named by two provinces takes the
    // values of the first.
    for (const auto& c : catalog_)
        for (const auto& child : c.record.childCities)
            if (!baiduFindIn(flat_, child.cityID)) flat_.push_back(BaiduOfflineCity{child, c.centre, c.version, false});
}

const BaiduOfflineCity* BaiduOfflineStore::find(int cityID) const { return baiduFindIn(flat_, cityID); }

void BaiduOfflineStore::publishVersion(int cityID, int version) {
    // flat_ holds copies, so both lists have to be changed for find and the city lists to agree.
    for (auto* list : {&catalog_, &flat_})
        for (auto& c : *list)
            if (c.record.cityID == cityID) c.version = version;
    auto it = local_.find(cityID);
    // With version 3 held locally, publishing 3 does nothing, while publishing 4 flags the entry
    // and tells the delegates.
    if (it == local_.end() || it->second.version >= version) return;
    it->second.update = true;
    notify(int(BaiduOLType::NewVersion), cityID);
}

std::string BaiduOfflineStore::importFolder() { return Sandbox::shared().documentsPath() + "BaiduMapOffline/"; }

std::string BaiduOfflineStore::packageFileText(int cityID) {
    return kBaiduPackageMagic + std::to_string(cityID) + "\n";
}

// What `state` means depends on the type: a city's id for Update and NewVersion, a number of files
// for ScanFound, ImportFailed and Imported.
void BaiduOfflineStore::notify(int type, int state) {
    // Copy first: a delegate may make or drop services while it is told.
    auto services = services_;
    for (auto& weak : services) {
        auto s = weak.lock();
        if (!s) continue;
        if (auto d = s->delegate.lock()) d->onGetOfflineMapState(type, state);
    }
    std::erase_if(services_, [](const auto& w) { return w.expired(); });
}

void BaiduOfflineStore::ensureTimer() {
    // One timer serves every download, so a second start joins the ticks already running.
    if (timer_ && timer_->isValid()) return;
    timer_ = Timer::scheduled(
        1.0, true, [](Timer&) { BaiduOfflineStore::shared().tick(); }, RunLoopMode::Common);
}

void BaiduOfflineStore::tick() {
    // Ids are gathered and told after the loop, because a delegate may call start or remove, which
    // change local_ while it would still be iterated.
    std::vector<int> changed;
    const bool online = Application::shared().internetReachable();
    for (auto& [id, e] : local_) {
        // A waiting entry starts and gets its first portion in the same tick.
        if (e.status == BaiduOLStatus::Waiting) e.status = BaiduOLStatus::Downloading;
        if (e.status != BaiduOLStatus::Downloading) continue;
        if (!online) {
            // The size reached so far is kept, so a later start carries on from there. The entry
            // no longer counts as running and is not retried by itself.
            e.status = BaiduOLStatus::NetworkError;
        } else {
            e.size = std::min(e.serversize, e.size + rate_);
            // With a serversize of 3000000 and a rate of 1048576, three ticks give 34, 69 and 100
            // percent. A size of 0 would divide by zero, so it counts as complete.
            e.ratio = e.serversize > 0 ? int(e.size * 100 / e.serversize) : 100;
            if (e.size >= e.serversize) {
                e.ratio = 100;
                e.status = BaiduOLStatus::Finished;
                e.update = false;
                // The version is read at the end, so one published during the download counts as
                // fetched. If the city has left the catalogue, the old number stays.
                if (auto c = find(id)) e.version = c->version;
            }
        }
        changed.push_back(id);
    }
    const bool running = std::any_of(local_.begin(), local_.end(), [](const auto& kv) {
        return kv.second.status == BaiduOLStatus::Downloading || kv.second.status == BaiduOLStatus::Waiting;
    });
    if (!running && timer_) {
        timer_->invalidate();
        // Dropped before the delegates are told, so a start made from a callback gets a fresh
        // timer from ensureTimer.
        timer_.reset();
    }
    for (int id : changed) notify(int(BaiduOLType::Update), id);
}

std::shared_ptr<BaiduOfflineMap> BaiduOfflineMap::create() {
    std::shared_ptr<BaiduOfflineMap> s(new BaiduOfflineMap());
    // The store keeps a weak reference, so registering does not keep the map alive; notify clears
    // out expired ones.
    BaiduOfflineStore::shared().services_.push_back(s);
    return s;
}

std::vector<BaiduOLSearchRecord> BaiduOfflineMap::searchCity(const std::string& name) const {
    std::vector<BaiduOLSearchRecord> out;
    if (name.empty()) return out;
    // Searches flat_, so cities inside a province are found too. The name has to match exactly.
    for (const auto& c : BaiduOfflineStore::shared().flat_)
        if (c.record.cityName == name) out.push_back(c.record);
    return out;
}

std::vector<BaiduOLSearchRecord> BaiduOfflineMap::getHotCityList() const {
    std::vector<BaiduOLSearchRecord> out;
    for (const auto& c : BaiduOfflineStore::shared().catalog_)
        if (c.hot) out.push_back(c.record);
    return out;
}

std::vector<BaiduOLSearchRecord> BaiduOfflineMap::getOfflineCityList() const {
    std::vector<BaiduOLSearchRecord> out;
    for (const auto& c : BaiduOfflineStore::shared().catalog_) out.push_back(c.record);
    return out;
}

bool BaiduOfflineMap::start(int cityID) {
    auto& store = BaiduOfflineStore::shared();
    const auto* city = store.find(cityID);
    if (!city) return false;
    // An existing entry is left as it is, so starting a paused or failed download resumes at the
    // size it had reached.
    auto [it, added] = store.local_.try_emplace(cityID);
    auto& e = it->second;
    if (added) {
        e.cityID = cityID;
        e.cityName = city->record.cityName;
        e.serversize = city->record.size;
        e.pt = city->centre;
    }
    // A finished package is not fetched again, even when a newer version is out; that takes
    // update.
    if (e.status == BaiduOLStatus::Finished) return true;
    e.status = BaiduOLStatus::Waiting;
    store.ensureTimer();
    return true;
}

bool BaiduOfflineMap::pause(int cityID) {
    auto& local = BaiduOfflineStore::shared().local_;
    auto it = local.find(cityID);
    if (it == local.end() || it->second.status == BaiduOLStatus::Finished) return false;
    // The timer is left alone: the next tick skips this entry and stops the timer if no other is
    // running.
    it->second.status = BaiduOLStatus::Suspended;
    return true;
}

bool BaiduOfflineMap::remove(int cityID) { return BaiduOfflineStore::shared().local_.erase(cityID) > 0; }

bool BaiduOfflineMap::update(int cityID) {
    auto& store = BaiduOfflineStore::shared();
    auto it = store.local_.find(cityID);
    const auto* city = store.find(cityID);
    // Refused unless publishVersion has flagged a newer version for a package held here.
    if (it == store.local_.end() || !city || !it->second.update) return false;
    auto& e = it->second;
    // The download starts over, as the new package may have another size. The old version number
    // and the update flag stay until tick finishes it.
    e.size = 0;
    e.ratio = 0;
    e.serversize = city->record.size;
    e.status = BaiduOLStatus::Waiting;
    store.ensureTimer();
    return true;
}

bool BaiduOfflineMap::scan(bool deleteFailed) {
    const std::string dir = BaiduOfflineStore::importFolder();
    std::vector<std::string> found;
    for (const auto& name : files::list(dir))
        if (files::pathExtension(name) == "dat") found.push_back(files::join(dir, name));
    // The kit answers on a later turn of the main loop, as the phone's does.
    RunLoop::main().post([found, deleteFailed] {
        auto& store = BaiduOfflineStore::shared();
        // Sent even when nothing was found, so the caller learns that the scan ended.
        store.notify(int(BaiduOLType::ScanFound), int(found.size()));
        if (found.empty()) return;
        int imported = 0, failed = 0;
        for (const auto& path : found) {
            // An unreadable file counts as empty text, lacks the magic and so ends up among the
            // failures.
            auto text = files::read(path).value_or("");
            const BaiduOfflineCity* city = nullptr;
            if (text.rfind(kBaiduPackageMagic, 0) == 0) {
                try {
                    // stoi stops at the newline after the number and throws when there is no
                    // number or it is too large; the catch turns that into a failed file.
                    city = store.find(std::stoi(text.substr(std::string(kBaiduPackageMagic).size())));
                } catch (...) { city = nullptr; }
            }
            if (!city) {
                ++failed;
                if (deleteFailed) files::remove(path);
                continue;
            }
            // This also takes over an entry still downloading: it becomes Finished, and tick then
            // leaves it alone.
            auto& e = store.local_[city->record.cityID];
            e.cityID = city->record.cityID;
            e.cityName = city->record.cityName;
            e.serversize = e.size = city->record.size;
            e.ratio = 100;
            e.status = BaiduOLStatus::Finished;
            e.update = false;
            e.version = city->version;
            e.pt = city->centre;
            // Removed once imported, so that the next scan does not find it again. A failed file
            // stays in the folder unless deleteFailed is set.
            files::remove(path);
            ++imported;
        }
        if (failed > 0) store.notify(int(BaiduOLType::ImportFailed), failed);
        if (imported > 0) store.notify(int(BaiduOLType::Imported), imported);
    });
    // Says just that the scan was queued; the outcome comes through the delegates.
    return true;
}

std::vector<BaiduOLUpdateElement> BaiduOfflineMap::getAllUpdateInfo() const {
    std::vector<BaiduOLUpdateElement> out;
    for (const auto& [id, e] : BaiduOfflineStore::shared().local_) out.push_back(e);
    return out;
}

std::optional<BaiduOLUpdateElement> BaiduOfflineMap::getUpdateInfo(int cityID) const {
    const auto& local = BaiduOfflineStore::shared().local_;
    auto it = local.find(cityID);
    if (it == local.end()) return std::nullopt;
    // A copy, so it does not follow later ticks; ask again after an Update.
    return it->second;
}

}  // namespace platform::maps
