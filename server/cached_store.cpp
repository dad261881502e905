/*
 * Puts a memory cache in front of the storage file and sends changes through a writer that hands
 * them over in groups. Reads are answered from the cache, apart from the readiness probe. Inserts
 * and updates become jobs in one queue, and Commit takes a group through four steps: decide each
 * job, write the file, refresh the cache, then answer. That order must hold, because a callback
 * may report success only for what the file and the cache already have.
 */
#include "server/cached_store.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <unordered_map>

#include "server/checks.h"
#include "server/metrics.h"

namespace server {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Calls done before returning, on the caller's thread. A record that is not found still gives ok =
// true with nothing in it; ok stays unset only when the read throws.
void RecordStore::ReadLater(Read read, std::function<void(ReadResult)> done) {
    ReadResult r;
    try {
        if (read.top) {
            Top(read.limit, r.rows);
        } else if (read.tokenHash) {
            r.own = Own(read.id, *read.tokenHash);
        } else if (auto row = Ranked(read.id)) {
            r.rows.push_back(std::move(*row));
        }
        r.ok = true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillast-server: cannot read records: %s\n", e.what());
    }
    done(std::move(r));
}

// The cache is loaded before the writer is built, so the first Commit already finds every record.
CachedStore::CachedStore(Storage& storage)
    : storage_(storage),
      cache_(storage.LoadAll()),
      writer_([this](std::vector<Job>& g) { Commit(g); }, ObserveCommit) {}

void CachedStore::Insert(StoredRecord record, std::function<void(std::optional<std::int64_t>)> done) {
    // The flag tells Commit which half of the job is filled; the other half stays empty and is not
    // read.
    writer_.Submit(Job{true, std::move(record), std::move(done), {}, {}});
}

void CachedStore::Update(UpdateRequest request, std::function<void(UpdateResult)> done) {
    writer_.Submit(Job{false, {}, {}, std::move(request), std::move(done)});
}

std::optional<PublicRow> CachedStore::Ranked(std::int64_t id) {
    return cache_.Ranked(id);
}

void CachedStore::Top(int limit, std::vector<PublicRow>& out) {
    cache_.CopyTop(limit, out);
}

std::optional<PlayerRecord> CachedStore::Own(std::int64_t id, const Digest& tokenHash) {
    auto s = cache_.Stored(id);
    // An unknown id and a wrong token give the same empty answer, so the caller cannot tell them
    // apart.
    if (!s || !SameDigest(s->tokenHash, tokenHash)) return std::nullopt;
    return s->record;
}

std::string CachedStore::Unready() {
    try {
        // Only a throw counts here; whether a record with id 0 exists does not matter.
        storage_.Get(0);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

void CachedStore::Commit(std::vector<Job>& group) {
    const auto now = NowMs();
    // Each record's state after this group's updates, in the order they came.
    std::unordered_map<std::int64_t, StoredRecord> touched;
    std::vector<UpdateResult> results(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
        auto& job = group[i];
        if (job.insert) {
            job.record.reachedSeq = cache_.NextSeq();
            job.record.updatedMs = now;
            job.record.riseFromMs = NewLevelBudget(job.record.record.histroyLevel, now);
            continue;
        }
        const auto& u = job.update;
        auto& result = results[i];
        // Later updates in a group build on earlier ones: if one takes a record from level 3 to 5
        // and the next asks for 6, the second is judged as 5 to 6. These are copies, so the cache
        // stays unchanged if the write fails.
        auto it = touched.find(u.id);
        if (it == touched.end()) {
            auto current = cache_.Stored(u.id);
            if (current) it = touched.emplace(u.id, std::move(*current)).first;
        }
        // An id the cache does not know also ends up here, as BadToken.
        if (it == touched.end() || !SameDigest(it->second.tokenHash, u.tokenHash)) {
            result.outcome = Outcome::BadToken;
            continue;
        }
        if (!u.refusal.empty()) {
            result = {Outcome::Refused, u.refusal};
            continue;
        }
        auto& s = it->second;
        if (u.patch.histroyLevel) {
            const auto from = s.record.histroyLevel, to = *u.patch.histroyLevel;
            if (!LevelRiseAllowed(from, to, s.riseFromMs, now)) {
                result = {Outcome::TooFast, {}, from, to, LevelBudget(s.riseFromMs, now)};
                continue;
            }
            s.riseFromMs = SpendLevelBudget(from, to, s.riseFromMs, now);
            // Reaching a new level takes a new place among those on it.
            if (to != from) s.reachedSeq = cache_.NextSeq();
        }
        u.patch.ApplyTo(s.record);
        s.updatedMs = now;
        result.outcome = Outcome::Ok;
    }
    bool written = true;
    try {
        // InsertStored's id is kept in the job, since both the cache and the reply need it later.
        storage_.Batch([&] {
            for (auto& job : group)
                if (job.insert) job.record.record.id = storage_.InsertStored(job.record);
            for (auto& [id, s] : touched) storage_.Save(s);
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillast-server: cannot write %zu requests: %s\n", group.size(), e.what());
        Metrics().commitFailures.Add();
        written = false;
    }
    if (written) {
        for (auto& job : group)
            if (job.insert) cache_.Put(job.record);
        for (auto& [id, s] : touched) cache_.Put(s);
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        auto& job = group[i];
        if (job.insert) {
            job.inserted(written ? std::optional<std::int64_t>(job.record.record.id) : std::nullopt);
        } else {
            // Refusals needed no write, so they keep their own outcome when the group fails.
            if (!written && results[i].outcome == Outcome::Ok) results[i].outcome = Outcome::Failed;
            job.updated(std::move(results[i]));
        }
    }
}

}  // namespace server
