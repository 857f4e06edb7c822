/*
 * Builds one OpenSSL certificate store from PEM text and shares it with libcurl handles. Load
 * parses the text into a new store, and ApplyTo registers OnTlsContext as each handle's
 * TLS-context callback. The callback then gives every new SSL context the same store, adding one
 * reference each time. The destructor or the next Load frees the store.
 */
#include "download/trust_store.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace download {

namespace {

X509_STORE* Store(void* store) {
  return static_cast<X509_STORE*>(store);
}

}  // namespace

TrustStore::~TrustStore() {
  if (store_) X509_STORE_free(Store(store_));
}

bool TrustStore::Load(const std::string& pem) {
  // The old store is dropped first, so a failed Load leaves Loaded() false.
  if (store_) X509_STORE_free(Store(store_));
  store_ = nullptr;
  std::unique_ptr<BIO, decltype(&BIO_free)> input(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!input) return false;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(input.get(), nullptr, nullptr, nullptr);
  if (!infos) return false;
  X509_STORE* store = X509_STORE_new();
  int certificates = 0;
  // Blocks without a certificate are skipped; if X509_STORE_new failed, the loop never runs and
  // Load returns false.
  for (int i = 0; store && i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++certificates;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  if (store && certificates == 0) {
    X509_STORE_free(store);
    store = nullptr;
  }
  store_ = store;
  return store_ != nullptr;
}

void TrustStore::ApplyTo(CURL* easy) const {
  if (!store_) return;
  // With no CA file or path set, libcurl loads no bundle of its own.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &TrustStore::OnTlsContext);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<TrustStore*>(this));
}

CURLcode TrustStore::OnTlsContext(CURL*, void* tls_context, void* self) {
  auto* trust = static_cast<TrustStore*>(self);
  // SSL_CTX_set_cert_store takes over one reference, so this up-ref keeps store_ alive after that
  // context is freed.
  if (!trust || !trust->store_ || X509_STORE_up_ref(Store(trust->store_)) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(tls_context), Store(trust->store_));
  return CURLE_OK;
}

}  // namespace download
