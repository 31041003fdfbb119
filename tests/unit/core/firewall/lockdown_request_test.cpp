/*
 * Checks the line-based text form of a LockdownRequest: what text() writes, read() must give back,
 * and other texts must yield an error and no request. The lines have a fixed order: a header with
 * the format number, then the block line, and for "block on" an allow-lan line followed by 1 to 16
 * server lines.
 */
#include "core/firewall/lockdown_request.h"

#include <gtest/gtest.h>

#include "support/lockdown_requests.h"

namespace zelvan {
namespace {

using testing::blockOn;

TEST(LockdownRequestTest, EveryRequestReadsBackFromItsText) {
    LockdownRequest off;
    LockdownRequest status;
    status.action = LockdownRequest::Action::Status;
    // The addresses mix both families, so the comparison below also covers their order in the
    // request.
    for (const LockdownRequest& request :
         {off, status, blockOn(false, {"203.0.113.5"}),
          blockOn(true, {"203.0.113.5", "2001:db8::7", "198.51.100.1"})}) {
        const LockdownRead read = LockdownRequest::read(request.text());
        ASSERT_TRUE(read.request) << request.text() << read.error;
        EXPECT_EQ(*read.request, request);
    }
    EXPECT_EQ(blockOn(true, {"2001:db8::7"}).text(),
              "zelvan-firewall 1\nblock on\nallow-lan yes\nserver 2001:db8:0:0:0:0:0:7\n");
}

TEST(LockdownRequestTest, RefusesAnythingButTheFixedLines) {
    const std::string head = "zelvan-firewall 1\n";
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"", "incomplete"},
        {head, "incomplete"},
        {"zelvan-firewall 2\nblock off\n", "unknown request format \"zelvan-firewall 2\""},
        {head + "block off", "incomplete"},  // the last line must end
        {head + "block maybe\n", "got \"block maybe\""},
        {head + "block off\nserver 1.2.3.4\n", "unexpected line \"server 1.2.3.4\""},
        {head + "block status\nblock off\n", "unexpected line"},
        {head + "block on\nallow-lan no\n", "at least one server"},
        {head + "block on\nserver 1.2.3.4\nallow-lan no\n", "expected \"allow-lan yes|no\""},
        {head + "block on\nallow-lan yes\nserver example.com\n", "not an IP address"},
        {head + "block on\nallow-lan yes\nserver 1.2.3.4 \n", "not an IP address"},
        {head + "block on\nallow-lan yes\nserver 1.2.3.4\r\n", "not an IP address"},
        {head + "block on\nallow-lan yes\nserver 1.2.3.4\nallow-lan no\n", "expected \"server"},
        {head + "block on\nallow-lan yes\nserver 1.2.3.4\n\n", "expected \"server"},
        {head + "block on\nallow-lan yes\n" + std::string("server 1.2.3.4\0\n", 16),
         "not an IP address"},
        {head + "block on\nallow-lan yes\nserver 1.2.3.4\n" + std::string(3000, 'x') + "\n",
         "too long"},
    };
    for (const Case& c : cases) {
        const LockdownRead read = LockdownRequest::read(c.text);
        EXPECT_FALSE(read.request) << c.text;
        // The table holds just a part of each message, so the wording around it may change.
        EXPECT_NE(read.error.find(c.error), std::string::npos) << c.text << " → " << read.error;
    }

    std::string many = head + "block on\nallow-lan no\n";
    // Writes 17 distinct valid servers, 0 to 16, so their number is the one thing wrong.
    for (int i = 0; i < 17; ++i) {
        many += "server 192.0.2." + std::to_string(i) + "\n";
    }
    EXPECT_NE(LockdownRequest::read(many).error.find("more than 16 servers"), std::string::npos);
}

}  // namespace
}  // namespace zelvan
