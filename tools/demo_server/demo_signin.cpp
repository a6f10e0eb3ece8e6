// Sign-in screens: regions with each ESIA option, registration values and
// the ESIA pages. Installed after the session's routes, so its region list
// replaces the basic one.
#include "demo_registry.h"
#include "fake_server.h"

namespace {

const DemoRoutes kSigninRoutes(DemoRoutes::Areas, [](FakeServer &s) {
    const QByteArray base = s.baseUrl().toUtf8();
    s.on("GET", "/regions.json",
         FakeReply::json(R"({"app_version":"any","regions":[)"
                         R"({"name":"Демо-регион","host":")" +
                         base +
                         R"(","gosuslugi":"0","version":""},)"
                         R"({"name":"Демо: пароль и Госуслуги","host":")" +
                         base +
                         R"(","gosuslugi":"1"},)"
                         R"({"name":"Демо: только Госуслуги","host":")" +
                         base +
                         R"(","gosuslugi":"2"},)"
                         R"({"name":"Демо-Ворна","host":")" +
                         base + R"(","vorna":"1"}]})"));

    s.on("GET", "/mobile~registration/values", [](const RecordedRequest &r) {
        if (r.query == "type=inn")
            return FakeReply::json(
                R"([{"inn":"7701000001","name":"Школа №1"},{"inn":"7701000002","name":"Городская больница"},)"
                R"({"inn":"7701000003","name":"Управа района"}])");
        return FakeReply::json(R"([{"snils":"123-456-789 01","name":"Иванов Иван"}])");
    });
    // The reply in Windows-1251: "Учётная запись создана".
    s.on("POST", "/mobile~registration/create",
         FakeReply::bytes("{\"Result\":\"\",\"info\":\"\xd3\xf7\xb8\xf2\xed\xe0\xff \xe7\xe0\xef\xe8\xf1\xfc "
                          "\xf1\xee\xe7\xe4\xe0\xed\xe0\"}",
                          "application/json"));

    // ESIA: the start page leads to the end page with a session.
    s.on("GET", "/esia",
         FakeReply::bytes("<html><body style='font-family:sans-serif'><h3>Демо ЕСИА</h3>"
                          "<p><a href='/esia_auth?what=esia_auth&client_type=mobile'>Войти</a></p></body></html>",
                          "text/html; charset=utf-8"));
    s.on("GET", "/esia_auth", FakeReply::json(R"({"Guid":"7b0f6c2e-0000-1000-8000-00000000e51a","veskWebSrv":""})"));

    // The page the update question opens (LK_STORE_URL of scripts/run).
    s.on("GET", "/store",
         FakeReply::bytes("<html><body style='font-family:sans-serif'><h3>Демо-магазин приложений</h3>"
                          "<p>Здесь была бы страница новой версии клиента.</p></body></html>",
                          "text/html; charset=utf-8"));
});

} // namespace
