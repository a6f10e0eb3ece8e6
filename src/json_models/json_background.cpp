/*
 * Runs heap trimming and JSON parsing on the global thread pool; the parse owns its bytes, and its
 * caller resumes with the document or its failure.
 */
#include "json_models/json_background.h"

#include <QThreadPool>

#include <malloc.h>

void trimFreedMemoryHere() { malloc_trim(0); }

void trimFreedMemory()
{
    QThreadPool::globalInstance()->start([] { trimFreedMemoryHere(); });
}

QCoro::Task<std::shared_ptr<JsonDocument>> parseJsonInBackground(QByteArray bytes)
{
    QFuture<std::shared_ptr<JsonDocument>> future =
        QtConcurrent::run([bytes = std::move(bytes)] { return JsonDocument::parse(bytes); });
    std::shared_ptr<JsonDocument> doc = co_await future;
    co_return doc;
}
