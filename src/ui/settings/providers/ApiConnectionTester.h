#pragma once

#include <QWidget>

class IconButton;
class RoundedPanel;
class StyledLabel;
class SystemImage;
class TestConnectionButton;

// Tests a provider's key, base URL and model with one non-streamed chat request ("hi") through a chat
// service of its own (never the shared one), and shows "Connected" or "Failed" with the reason. The
// host hands in its current values whenever they change. A test is never cancelled: when the tester
// is destroyed first, the request runs to its end and its result is dropped. Each time the tester is
// shown anew (a card expanded, the settings reopened, a sheet placing it) it starts idle, and a
// result that arrives for values no longer current, or from before that, is dropped. A result that
// arrives is scrolled into view by the page or sheet around the tester.
class ApiConnectionTester : public QWidget {
    Q_OBJECT
public:
    enum class ApiTestStatus { none, success, failure };

    explicit ApiConnectionTester(QWidget *parent = nullptr);

    void setInputs(const QString &apiKey, const QString &baseURL, const QString &model);
    QString apiKey() const { return m_apiKey; }
    QString baseURL() const { return m_baseURL; }
    QString model() const { return m_model; }

    // Test seams: the test's state and result, as shown.
    ApiTestStatus apiTestStatus() const { return m_status; }
    // The failure's description as shown (with the key masked).
    QString apiTestError() const { return m_error; }
    bool isTestingApi() const { return m_testing; }

    // Test seams: testButton(), dismissButton(), for tests that click and read them.
    TestConnectionButton *testButton() const { return m_button; }
    IconButton *dismissButton() const { return m_dismiss; }
    QWidget *badge() const;

    void testApiConnection();
    // Back to idle: no badge, no stored error. The keyboard on the badge goes to "Test Connection".
    void dismissResult();
    // Idle as when placed anew: no badge, no test under way; a result still to come is dropped.
    void reset();

Q_SIGNALS:
    // The status, the error or the testing flag changed.
    void stateChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void finish(ApiTestStatus status, const QString &error);
    void revealResult();
    void refresh();

    QString m_apiKey;
    QString m_baseURL;
    QString m_model;
    ApiTestStatus m_status = ApiTestStatus::none;
    QString m_error;
    bool m_testing = false;
    // Counts tests and resets: a result is shown only while its test is the latest.
    quint64 m_generation = 0;

    TestConnectionButton *m_button;
    RoundedPanel *m_badge;
    SystemImage *m_badgeSymbol;
    StyledLabel *m_badgeTitle;
    StyledLabel *m_badgeError;
    IconButton *m_dismiss;
};
