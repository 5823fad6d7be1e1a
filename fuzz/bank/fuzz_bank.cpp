// Feeds arbitrary bytes to the bank reader the program uses, and to the two readers of the
// test window and the Tests menu. A bank the reader accepts must be written back byte for byte,
// and its dump must either compile to the same bytes or be refused at a line of the dump.
#include "BankText.h"
#include "tests/ewb_Questions.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The readers of the program: the topic block alone, then every record.
    {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        try {
            if (kv::readInt32(in) == QuestionBankSignature) {
                TTopicHeader header;
                header.LoadFromStream(in);
                const int32_t count = kv::readInt32(in);
                for (int32_t i = 0; i < count; ++i) {
                    TEWBQuestion q;
                    q.LoadFromStream(in, i % 2 ? OldQuestionBankVersion : QuestionBankSignature);
                    q.ScreenHTML(i);
                    q.PrintHTML(i + 1);
                    q.CheckAnswer(QStringLiteral("A"));
                }
            }
        } catch (const kv::Error&) {
        }
    }
    kvbank::Bank bank;
    try {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        bank = kvbank::readBank(in);
    } catch (const kv::Error&) {
        return 0;
    }
    const auto bytesOf = [](const kvbank::Bank& b) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        kvbank::writeBank(buffer, b);
        return out;
    };
    if (bytesOf(bank) != bytes)
        std::abort(); // the reader dropped or changed something
    const QByteArray text = kvbank::dumpBank(bank);
    const kvbank::CompileResult r = kvbank::compileSource(text);
    if (!r.errors.empty()) {
        const qsizetype lines = text.count('\n');
        for (const auto& e : r.errors)
            if (e.line < 1 || e.line > lines)
                std::abort(); // a refusal must point at a line of the dump
        return 0;
    }
    if (bytesOf(r.bank) != bytes)
        std::abort(); // the dump and the compiler disagree
    return 0;
}
