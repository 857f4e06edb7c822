// The certificates TLS peers are verified against, parsed once: libcurl would otherwise read and
// parse the whole system bundle (some 150 certificates) again for every new connection.
#pragma once

#include <curl/curl.h>

#include <string>

namespace download {

class TrustStore {
 public:
  TrustStore() = default;
  ~TrustStore();
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  // Replaces the store with the certificates of `pem` (PEM text, any number). False, with the
  // store left empty, when the text holds no certificate.
  bool Load(const std::string& pem);
  bool Loaded() const { return store_ != nullptr; }
  // Makes `easy` verify its peers against this store (and nothing else): libcurl reads no CA file
  // or folder of its own, and every new TLS context gets the store. The store must outlive the
  // handle. Thread-safe: the store is reference-counted and locked by the TLS library.
  void ApplyTo(CURL* easy) const;

 private:
  static CURLcode OnTlsContext(CURL* easy, void* tls_context, void* self);
  void* store_ = nullptr;  // X509_STORE
};

}  // namespace download
