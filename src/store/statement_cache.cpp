/*
 * Keeps one current statement cache per thread; entering a cache hands back the previous one so
 * the caller can restore it.
 */
#include "store/statement_cache.h"

#include <utility>

namespace brasvel::store {

namespace {

thread_local StatementCache* t_cache = nullptr;

}  // namespace

StatementCache* current_statement_cache() { return t_cache; }

StatementCache* enter_statement_cache(StatementCache* cache) { return std::exchange(t_cache, cache); }

}  // namespace brasvel::store
