#pragma once

// Value semantics for records that hold lists of records not yet complete here.
#define LK_RECORD_SPECIAL_MEMBERS(T)                                                                                   \
    T();                                                                                                               \
    ~T();                                                                                                              \
    T(const T &);                                                                                                      \
    T(T &&) noexcept;                                                                                                  \
    T &operator=(const T &);                                                                                           \
    T &operator=(T &&) noexcept
