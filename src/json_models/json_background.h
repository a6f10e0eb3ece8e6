#pragma once

#include <QByteArray>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <memory>
#include <utility>

#include "data_parsers/result.h"
#include "json_models/json_reader.h"

// A reply of at least this many bytes hands the memory its reading freed back
// to the system once it is read (glibc keeps freed heap otherwise).
inline constexpr qsizetype kTrimAfterBytes = qsizetype(8) << 20;

// Hands freed heap memory back to the system (glibc's malloc_trim), on a
// worker thread: on a big heap it takes longer than a UI step may.
void trimFreedMemory();
// The same, done on the calling thread (a worker's).
void trimFreedMemoryHere();

// Lets a list of records go, leaving it empty: a big one on a worker thread
// (freeing millions of texts takes longer than a UI step may), which then
// hands the memory back; a small one here and now.
template <class List>
void releaseInBackground(List &list, qsizetype bigFrom = 20000)
{
    if (list.size() < bigFrom) {
        list = List();
        return;
    }
    // The records are the holder's alone, so they go where it is emptied.
    auto holder = std::make_shared<List>(std::move(list));
    list = List();
    QThreadPool::globalInstance()->start([holder] {
        *holder = List();
        trimFreedMemoryHere();
    });
}

// The result of a worker's run, taken out of its future: awaited as void and
// then taken, since a copy left in the future's store would be freed with its
// watcher, later and on the awaiting thread.
template <class T>
QCoro::Task<T> takeFromWorker(QFuture<T> future)
{
    QFuture<void> finished(future);
    co_await finished;
    T result = future.takeResult();
    co_return result;
}

// Lets a value of plain data (no QObject in it) go on a worker thread, leaving
// it a default one: freeing the records of a big reply takes longer than a UI
// step may.
template <class T>
void destroyInBackground(T &value)
{
    auto holder = std::make_shared<T>(std::move(value));
    value = T();
    // Emptied there, so the records go on the worker whoever drops the holder last.
    QThreadPool::globalInstance()->start([holder = std::move(holder)] { *holder = T(); });
}

// Parses bytes on a worker thread, for a reply read where it is awaited.
QCoro::Task<std::shared_ptr<JsonDocument>> parseJsonInBackground(QByteArray bytes);

// Parses bytes and reads a record from the document on a worker thread, so
// that neither the parse nor the read of a big reply holds the UI thread.
// read(doc) gives Result<T> (it may look at doc.ok() and doc.root()); bytes
// that do not parse fail with the parser's reason. The record is handed back
// to the awaiting thread; the document is gone by then. Bytes handed over
// whole (moved, held nowhere else) are freed as soon as they are parsed.
template <class T, class Read>
QCoro::Task<Result<T>> readJsonInBackground(QByteArray bytes, Read read)
{
    QFuture<Result<T>> future =
        QtConcurrent::run([bytes = std::move(bytes), read = std::move(read)]() mutable -> Result<T> {
            const qsizetype size = bytes.size();
            // The document goes before the memory it used is handed back.
            auto readAll = [&]() -> Result<T> {
                const std::shared_ptr<JsonDocument> doc = JsonDocument::parse(bytes);
                // The document keeps nothing of the bytes: they go now, when
                // nothing else holds them, before the records are made.
                bytes = QByteArray();
                if (!doc->ok())
                    return Failure{doc->error()};
                return read(*doc);
            };
            Result<T> out = readAll();
            if (size >= kTrimAfterBytes)
                trimFreedMemoryHere();
            return out;
        });
    Result<T> result = co_await takeFromWorker(std::move(future));
    co_return result;
}

// Reads a record from the bytes themselves on a worker thread (a reader that
// keeps slices of them: read(QByteArray) gives Result<T>), handing the
// memory back after a big one. The record is handed to the awaiting thread.
template <class T, class Read>
QCoro::Task<Result<T>> readBytesInBackground(QByteArray bytes, Read read)
{
    QFuture<Result<T>> future =
        QtConcurrent::run([bytes = std::move(bytes), read = std::move(read)]() mutable -> Result<T> {
            const qsizetype size = bytes.size();
            Result<T> out = read(std::move(bytes));
            if (size >= kTrimAfterBytes)
                trimFreedMemoryHere();
            return out;
        });
    Result<T> result = co_await takeFromWorker(std::move(future));
    co_return result;
}
