#pragma once
// The one way the core tells how a task ended: the value it produced, or a failure that carries
// a Korean message for the user and the engine's or the system's own words as its detail. A
// result must be looked at: dropping one is a compile-time warning.
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <optional>
#include <utility>

// What went wrong. `message` is shown to the user as it stands (Korean, saying what failed and
// what can be done); `detail` is the original text of the engine or the system, or empty.
struct Failure {
    QString message;
    QString detail;

    // The message and the detail as one text for a message box: the detail in brackets on its
    // own line, as the failure texts show it.
    QString text() const
    {
        if (detail.isEmpty() || message.contains(detail))
            return message;
        return message + QStringLiteral("\n(") + detail + QLatin1Char(')');
    }
};

template<typename T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) { }
    Result(Failure failure) : m_failure(std::move(failure)) { }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // The value; only for a result that is ok(). Asking a failure for its value is a fault of the
    // caller: the program stops there with the failure's message, in every build, rather than read
    // a value that is not there.
    const T &value() const & { return checked(); }
    T &value() & { return checked(); }
    T &&value() && { return std::move(checked()); }
    const T *operator->() const { return &checked(); }
    T *operator->() { return &checked(); }

    // The failure; empty texts for a result that is ok().
    const Failure &failure() const { return m_failure; }
    QString message() const { return m_failure.message; }
    QString detail() const { return m_failure.detail; }

private:
    const T &checked() const
    {
        if (!m_value)
            valueOfAFailure();
        return *m_value;
    }
    T &checked()
    {
        if (!m_value)
            valueOfAFailure();
        return *m_value;
    }
    [[noreturn]] void valueOfAFailure() const
    {
        qFatal("the value of a failed result was asked for: %s", qUtf8Printable(m_failure.message));
        std::abort();
    }

    std::optional<T> m_value;
    Failure m_failure;
};

// A task that produces nothing but may fail.
template<> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failed(true), m_failure(std::move(failure)) { }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    const Failure &failure() const { return m_failure; }
    QString message() const { return m_failure.message; }
    QString detail() const { return m_failure.detail; }

private:
    bool m_failed = false;
    Failure m_failure;
};

using Status = Result<void>;
