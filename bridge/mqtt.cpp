#include "bridge/mqtt.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace lq::bridge {
namespace {

// The broker's refusal in words: MQTT 5 reason codes and MQTT 3.1.1 return
// codes are different tables.
std::string RefusalText(int code, bool mqtt5) {
    std::string text = std::string("refused by the broker: ") +
                       (mqtt5 ? mosquitto_reason_string(code) : mosquitto_connack_string(code)) +
                       " (code " + std::to_string(code) + ")";
    // Bad user name or password, not authorised: in MQTT 5 and in 3.1.1.
    const bool credentials =
        mqtt5 ? (code == MQTT_RC_BAD_USERNAME_OR_PASSWORD || code == MQTT_RC_NOT_AUTHORIZED)
              : (code == 4 || code == 5);
    if (credentials) text += "; check username and password_file";
    return text;
}

// Where the verify callback finds the client's error slot.
int VerifySlotIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Keeps the first certificate error of a handshake: libmosquitto ends the
// TLS session before it reports the failure, and with it the result.
int KeepVerifyError(int ok, X509_STORE_CTX* store) {
    if (ok) return ok;
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* slot =
        ssl ? static_cast<long*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), VerifySlotIndex()))
            : nullptr;
    if (slot && *slot == 0) *slot = X509_STORE_CTX_get_error(store);
    return ok;
}

bool IsIpAddress(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

MqttLibrary::MqttLibrary() {
    mosquitto_lib_init();
}
MqttLibrary::~MqttLibrary() {
    mosquitto_lib_cleanup();
}

MqttClient::MqttClient(const MqttOptions& options) : options_(options) {
    Create();
}

void MqttClient::Create() {
    m_ = mosquitto_new(options_.clientId.c_str(), true, this);
    if (!m_) return;
    mosquitto_connect_callback_set(m_, &MqttClient::OnConnect);
    mosquitto_message_callback_set(m_, &MqttClient::OnMessage);
    mosquitto_publish_callback_set(m_, &MqttClient::OnPublish);
    if (options_.maxPacket > 0 && !mqtt311_) {
        // MQTT 5 lets the client name the largest packet it takes; the broker
        // drops anything larger for this client instead of sending it, so no
        // payload can make the library allocate more than that.
        mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_property* props = nullptr;
        mosquitto_property_add_int32(&props, MQTT_PROP_MAXIMUM_PACKET_SIZE,
                                     static_cast<uint32_t>(options_.maxPacket));
        // The library keeps the CONNECT properties for every later attempt,
        // but only takes them from its blocking connect; port -1 makes that
        // call stop after storing them, before any network activity, and the
        // attempts themselves stay non-blocking.
        mosquitto_connect_bind_v5(m_, options_.host.c_str(), -1, options_.keepalive, nullptr,
                                  props);
        mosquitto_property_free_all(&props);
    }
    if (!options_.willTopic.empty())
        mosquitto_will_set(m_, options_.willTopic.c_str(),
                           static_cast<int>(options_.willPayload.size()),
                           options_.willPayload.data(), 1, true);
    if (!options_.username.empty())
        mosquitto_username_pw_set(m_, options_.username.c_str(),
                                  options_.password.empty() ? nullptr : options_.password.c_str());
    if (options_.tls) {
        // Our own context, verified as libmosquitto would (the CA, the
        // peer's chain, the host name or address), so that a failure can be
        // told by its cause.
        if (!tls_) {
            tls_ = SSL_CTX_new(TLS_client_method());
            if (!tls_) {
                tlsSetupError_ = "cannot set up TLS";
                return;
            }
            SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
            if (SSL_CTX_load_verify_locations(tls_, options_.caFile.c_str(), nullptr) != 1)
                tlsSetupError_ = "cannot load the CA certificates of '" + options_.caFile + "'";
            SSL_CTX_set_verify(tls_, SSL_VERIFY_PEER, &KeepVerifyError);
            SSL_CTX_set_ex_data(tls_, VerifySlotIndex(), &verifyError_);
            X509_VERIFY_PARAM* param = SSL_CTX_get0_param(tls_);
            if (IsIpAddress(options_.host))
                X509_VERIFY_PARAM_set1_ip_asc(param, options_.host.c_str());
            else
                X509_VERIFY_PARAM_set1_host(param, options_.host.c_str(), 0);
        }
        mosquitto_int_option(m_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        mosquitto_void_option(m_, MOSQ_OPT_SSL_CTX, tls_);
    }
}

MqttClient::~MqttClient() {
    if (m_) mosquitto_destroy(m_);
    if (tls_) SSL_CTX_free(tls_);
}

bool MqttClient::StartConnect(std::string& error) {
    networkFailure_ = true;  // until the broker answers
    if (!m_) {
        error = "cannot create an MQTT client";
        return false;
    }
    if (!tlsSetupError_.empty()) {
        error = tlsSetupError_;
        return false;
    }
    connected_ = false;
    connackError_ = 0;
    verifyError_ = 0;
    unacked_ = 0;
    errno = 0;
    const int rc = started_ ? mosquitto_reconnect_async(m_)
                            : mosquitto_connect_async(m_, options_.host.c_str(), options_.port,
                                                      options_.keepalive);
    if (rc != MOSQ_ERR_SUCCESS) {
        error = FailureText(rc);
        // A failed first attempt leaves nothing to reconnect with.
        return false;
    }
    started_ = true;
    static std::atomic<uint64_t> sockets{0};
    generation_ = ++sockets;
    return true;
}

std::string MqttClient::FailureText(int rc) {
    const int err = errno;
    if (verifyError_ != 0) {
        networkFailure_ = false;
        std::string text = std::string("TLS: the broker's certificate is not accepted: ") +
                           X509_verify_cert_error_string(verifyError_);
        switch (verifyError_) {
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
                text += " (unknown CA: ca_file does not hold the CA that signed it)";
                break;
            case X509_V_ERR_HOSTNAME_MISMATCH:
            case X509_V_ERR_IP_ADDRESS_MISMATCH:
                text += " (it is made out for another host than " + options_.host + ")";
                break;
            default:
                break;
        }
        return text;
    }
    switch (rc) {
        case MOSQ_ERR_ERRNO:
            return err != 0 ? std::strerror(err) : "system error";
        case MOSQ_ERR_EAI:
            return "the host name cannot be resolved";
        case MOSQ_ERR_CONN_LOST:
        case MOSQ_ERR_NO_CONN:
            return err != 0 && err != EAGAIN ? std::string("connection lost: ") + std::strerror(err)
                                             : "connection lost";
        case MOSQ_ERR_KEEPALIVE:
            return "no answer within the keep-alive time";
        case MOSQ_ERR_TLS:
        case MOSQ_ERR_TLS_HANDSHAKE:
            networkFailure_ = false;
            return "TLS handshake failed (not a TLS listener, or no common protocol)";
        case MOSQ_ERR_PROTOCOL:
        case MOSQ_ERR_MALFORMED_PACKET:
            networkFailure_ = false;
            return std::string("the broker's answer is not MQTT: ") + mosquitto_strerror(rc);
        default:
            return mosquitto_strerror(rc);
    }
}

int MqttClient::Socket() const {
    return m_ ? mosquitto_socket(m_) : -1;
}

bool MqttClient::WantWrite() const {
    return m_ && mosquitto_want_write(m_);
}

bool MqttClient::Service(bool readable, bool writable, std::string& error) {
    if (!m_ || Socket() < 0) {
        error = "not connected";
        return false;
    }
    errno = 0;  // what a failure below leaves is its cause
    int rc = MOSQ_ERR_SUCCESS;
    if (readable) rc = mosquitto_loop_read(m_, 1);
    if (rc == MOSQ_ERR_SUCCESS && writable) rc = mosquitto_loop_write(m_, 1);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(m_);
    if (connackError_ != 0) {
        // The broker answered, with a refusal: its reason, not the library's
        // code for "refused".
        networkFailure_ = false;
        if (!mqtt311_ && options_.maxPacket > 0 &&
            (connackError_ == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || connackError_ == 1)) {
            // A broker of MQTT 3.1.1 only: later attempts speak that, where
            // only the broker bounds what it sends.
            error = "the broker does not speak MQTT 5; MQTT 3.1.1 from the next attempt on";
            mqtt311_ = true;
            Abort();
            return false;
        }
        error = RefusalText(connackError_, options_.maxPacket > 0 && !mqtt311_);
        Lost();
        return false;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        error = FailureText(rc);
        Lost();
        return false;
    }
    return true;
}

void MqttClient::Lost() {
    connected_ = false;
    unacked_ = 0;
    // Closes the socket; the next StartConnect opens a new one.
    if (m_) mosquitto_disconnect(m_);
}

bool MqttClient::Publish(const std::string& topic, std::string_view payload, int qos, bool retain) {
    if (!m_ || !connected_) return false;
    const int rc = mosquitto_publish(m_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) return false;
    if (qos > 0) ++unacked_;
    return true;
}

bool MqttClient::Subscribe(const std::string& pattern, int qos) {
    return m_ && connected_ &&
           mosquitto_subscribe(m_, nullptr, pattern.c_str(), qos) == MOSQ_ERR_SUCCESS;
}

void MqttClient::Abort() {
    // A connection that never got going: start again from a fresh client.
    if (m_) mosquitto_destroy(m_);
    m_ = nullptr;
    started_ = false;
    connected_ = false;
    unacked_ = 0;
    Create();
}

void MqttClient::Disconnect() {
    if (!m_) return;
    if (connected_) {
        mosquitto_disconnect(m_);
        // The DISCONNECT packet goes out with whatever is still queued.
        for (int i = 0; i < 100 && mosquitto_want_write(m_); ++i)
            if (mosquitto_loop_write(m_, 1) != MOSQ_ERR_SUCCESS) break;
    }
    connected_ = false;
}

void MqttClient::OnConnect(mosquitto*, void* self, int rc) {
    auto* c = static_cast<MqttClient*>(self);
    if (rc != 0) {
        c->connackError_ = rc;
        return;
    }
    c->connected_ = true;
    if (c->onConnect) c->onConnect();
}

void MqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* c = static_cast<MqttClient*>(self);
    if (c->onMessage && m && m->topic)
        c->onMessage(m->topic, std::string_view(static_cast<const char*>(m->payload),
                                                static_cast<size_t>(m->payloadlen)));
}

void MqttClient::OnPublish(mosquitto*, void* self, int) {
    auto* c = static_cast<MqttClient*>(self);
    if (c->unacked_ > 0) --c->unacked_;
}

}  // namespace lq::bridge
