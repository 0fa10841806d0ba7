// lumiquad-bridge against a TLS broker made here with openssl and a real
// Mosquitto: a wrong password, an unknown CA, an expired server certificate
// and a certificate for another host each log their own cause, and the
// bridge goes on trying with back-off.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/mqtt_world.h"

namespace lq::bridge::test {
namespace {

class BrokerErrors : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(MosquittoPath().empty());
        ASSERT_TRUE(farm_.Started());
        // Mosquitto started as root reads its files as its own user.
        chmod(dir_.File(".").c_str(), 0755);
        const std::string d = dir_.File("");
        // A CA and the broker's key; certificates for 127.0.0.1 that are
        // valid, expired, and for another host; a CA that signed none of them.
        const std::string script =
            "set -e; cd '" + d +
            "'\n"
            "key() { openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \"$@\"; }\n"
            "key -x509 -keyout ca.key -out ca.crt -subj '/CN=Plant CA' -days 30\n"
            "key -x509 -keyout other.key -out other.crt -subj '/CN=Other CA' -days 30\n"
            "key -keyout server.key -out server.csr -subj '/CN=broker'\n"
            "echo 'subjectAltName=IP:127.0.0.1' > here.ext\n"
            "echo 'subjectAltName=DNS:broker.elsewhere.example' > there.ext\n"
            "sign() { openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial "
            "-days 30 -out \"$1\" -extfile \"$2\"; }\n"
            "sign server.crt here.ext\n"
            "sign elsewhere.crt there.ext\n"
            // Only `openssl ca` takes a start and end date in the past.
            "touch index.txt; echo 1000 > serial\n"
            "printf '[ca]\\ndefault_ca=c\\n[c]\\ndatabase=index.txt\\nnew_certs_dir=.\\n"
            "serial=serial\\ncertificate=ca.crt\\nprivate_key=ca.key\\ndefault_md=sha256\\n"
            "policy=p\\nunique_subject=no\\n[p]\\ncommonName=supplied\\n' > ca.cnf\n"
            "openssl ca -config ca.cnf -batch -notext -startdate 20200101000000Z "
            "-enddate 20200201000000Z -in server.csr -out expired.crt -extfile here.ext\n"
            "mosquitto_passwd -b -c passwd bridge right\n"
            "chmod 644 *\n";
        WriteWhole(dir_.File("make.sh"), script);
        ASSERT_EQ(
            std::system(("sh '" + dir_.File("make.sh") + "' >'" + dir_.File("make.log") + "' 2>&1")
                            .c_str()),
            0)
            << ReadWhole(dir_.File("make.log"));
    }

    // A broker with a TLS listener only, that takes the user "bridge" with
    // the password "right".
    void StartBroker(const std::string& cert) {
        broker_ = std::make_unique<Broker>(
            dir_, "allow_anonymous false\npassword_file " + dir_.File("passwd") + "\ncafile " +
                      dir_.File("ca.crt") + "\ncertfile " + dir_.File(cert) + "\nkeyfile " +
                      dir_.File("server.key") + "\n");
        ASSERT_TRUE(broker_->Start()) << ReadWhole(dir_.File("mosquitto.log"));
    }

    void StartBridge(const std::string& ca, const std::string& password) {
        WriteWhole(dir_.File("pw"), password + "\n");
        WriteWhole(dir_.File("bridge.ini"),
                   "[broker]\nhost = 127.0.0.1\nport = " + std::to_string(broker_->Port()) +
                       "\nkeepalive = 5\nusername = bridge\npassword_file = " + dir_.File("pw") +
                       "\ntls = on\nca_file = " + dir_.File(ca) +
                       "\n[sensor s0]\naddress = tcp 127.0.0.1:" +
                       std::to_string(farm_.Server(0).Port()) + "\n");
        ASSERT_TRUE(
            bridge_.Start({BridgePath(), dir_.File("bridge.ini")}, dir_.File("bridge.log")));
    }

    size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    TempDir dir_;
    SensorFarm farm_{1};
    std::unique_ptr<Broker> broker_;
    Child bridge_;
};

TEST_F(BrokerErrors, EachFailureLogsItsOwnCauseAndIsRetriedWithBackOff) {
    struct Case {
        const char* what;
        const char* cert;  // the broker's
        const char* ca;    // the bridge's
        const char* password;
        const char* says;
    };
    const Case cases[] = {
        {"wrong password", "server.crt", "ca.crt", "wrong",
         "s0: broker 127.0.0.1:PORT: refused by the broker: Not authorized (code 135); check "
         "username and password_file"},
        {"unknown CA", "server.crt", "other.crt", "right",
         " (unknown CA: ca_file does not hold the CA that signed it)"},
        {"expired certificate", "expired.crt", "ca.crt", "right",
         "s0: broker 127.0.0.1:PORT: TLS: the broker's certificate is not accepted: certificate "
         "has expired"},
        {"certificate of another host", "elsewhere.crt", "ca.crt", "right",
         "s0: broker 127.0.0.1:PORT: TLS: the broker's certificate is not accepted: IP address "
         "mismatch (it is made out for another host than 127.0.0.1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartBroker(c.cert);
        std::string says = c.says;
        if (says.find("PORT") != std::string::npos)
            says.replace(says.find("PORT"), 4, std::to_string(broker_->Port()));
        StartBridge(c.ca, c.password);
        // The first attempt, and two more after 1 s and 2 s of back-off
        // (Mosquitto logs a failed handshake as "Client connection from ...
        // failed", and counts the probe that found its port open as one).
        EXPECT_TRUE(WaitFor(
            [&] {
                return Count(ReadWhole(dir_.File("mosquitto.log")), "onnection from 127.0.0.1") >=
                       4;
            },
            30))
            << ReadWhole(dir_.File("mosquitto.log"));
        const std::string log = ReadWhole(dir_.File("bridge.log"));
        EXPECT_NE(log.find(says + ", retrying with back-off"), std::string::npos) << log;
        // One line for the whole outage, not one per attempt.
        EXPECT_EQ(Count(log, "retrying"), 1u) << log;
        EXPECT_EQ(log.find(" connected"), std::string::npos) << log;
        EXPECT_EQ(log.find(c.password), std::string::npos) << "the password is in the log";
        EXPECT_EQ(bridge_.Stop(SIGTERM, 20), 0) << log;
        broker_->Kill();
    }
    // With everything right the same broker takes the bridge.
    StartBroker("server.crt");
    StartBridge("ca.crt", "right");
    EXPECT_TRUE(WaitFor(
        [&] {
            return ReadWhole(dir_.File("bridge.log")).find("s0: broker 127.0.0.1:") !=
                       std::string::npos &&
                   ReadWhole(dir_.File("bridge.log")).find(" connected") != std::string::npos;
        },
        30))
        << ReadWhole(dir_.File("bridge.log"));
    EXPECT_EQ(bridge_.Stop(SIGTERM, 20), 0);
}

}  // namespace
}  // namespace lq::bridge::test
