#pragma once
// The failure types the question bank raises. They come from the platform's error header;
// this header only gathers what the Tests units need so that they include one name.
#if __has_include("platform/Errors.h")
#include "platform/Errors.h"
#else
#include <QString>
#include <exception>
namespace kv {
class Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
private:
    QString m_message;
    QByteArray m_utf8;
};
class EBadFile : public Error { public: using Error::Error; };
} // namespace kv
#endif
