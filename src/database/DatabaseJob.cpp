#include "DatabaseJob.h"

#include "DatabaseError.h"
#include "JobHost.h"
#include "TableConversion.h"

namespace korvane {
namespace {

// Clears the busy flag however the job ends.
class BusyScope {
public:
    explicit BusyScope(bool& busy)
        : m_busy(busy)
    {
        m_busy = true;
    }
    ~BusyScope() { m_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
};

Message box(std::string text, Buttons buttons, Answer defaultButton, MessageIcon icon, std::string title)
{
    Message message;
    message.text = std::move(text);
    message.buttons = buttons;
    message.defaultButton = defaultButton;
    message.icon = icon;
    message.title = std::move(title);
    return message;
}

} // namespace

bool DatabaseJob::connectStep(ConnectionPrompt& prompt, JobHost& host, DirectionButtons& buttons)
{
    if (m_busy)
        return false;
    try {
        m_data.release();
        std::optional<ConnectionRequest> request = prompt.askConnection();
        if (!request)
            throw DatabaseError(QStringLiteral("已取消打开数据库连接"));
        m_data.open(*request);
        host.setFieldText(Field::Text4, m_data.connectionText());
        buttons.setDirectionButtonsEnabled(m_data.isOpen());
        host.setStatus("成功打开数据库连接");
        return true;
    } catch (const DatabaseError& error) {
        m_data.release();
        host.setFieldText(Field::Text4, std::string());
        buttons.setDirectionButtonsEnabled(false);
        const std::string description = error.description().toStdString();
        host.message(box(description, Buttons::Ok, Answer::Ok, MessageIcon::Critical, "连接失败"));
        host.setStatus(description);
        return false;
    }
}

ConversionSummary DatabaseJob::StartConData(int way, JobHost& host)
{
    ConversionSummary summary;
    if (m_busy || !m_data.isOpen() || host.fieldText(Field::Text4).empty())
        return summary;
    if (host.message(box("您确认作好备份并且可以开始转换了吗？", Buttons::YesNo, Answer::No, MessageIcon::Question, "提醒"))
        != Answer::Yes)
        return summary;

    const BusyScope busy(m_busy);
    summary.ran = true;
    const auto report = [&](const QString& description) {
        ++summary.failures;
        host.message(box(description.toStdString(), Buttons::Ok, Answer::Ok, MessageIcon::Critical, "有错发生"));
    };
    const QSqlDatabase db = m_data.database();
    std::vector<TableRef> tables;
    try {
        tables = m_data.dialect().listTables(db);
    } catch (const DatabaseError& error) {
        report(error.description());
    }
    TableConversion conversion(db, m_data.dialect(), host, way, report);
    for (const TableRef& table : tables) {
        const RowId row = host.addRow(table.displayName().toStdString(), "happy", "稍等...", "exclem");
        const bool converted = conversion.run(table);
        ++summary.tables;
        host.yield();
        if (converted)
            host.updateRow(row, "OK!", "ok2");
        else
            host.updateRow(row, "失败!", "donot");
    }
    host.setProgress(0, 0);
    host.setStatus("转换完成!");
    return summary;
}

} // namespace korvane
