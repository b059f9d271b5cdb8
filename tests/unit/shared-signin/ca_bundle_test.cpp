// The indexed CA bundle against OpenSSL's own loading of the same file: the same trust, with
// only the certificates a chain needs parsed.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ca_bundle.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;
using signin_test::read_file;
using signin_test::run_command;
using signin_test::TempDir;
using signin_test::write_file;
using vebro::signin::detail::add_trust_anchors;
using vebro::signin::detail::CaBundle;
using vebro::signin::detail::TrustSources;

// Owning pointers release the OpenSSL objects even when a failed ASSERT leaves the test early.
struct StoreDeleter {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using StorePtr = std::unique_ptr<X509_STORE, StoreDeleter>;
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
using CertPtr = std::unique_ptr<X509, CertDeleter>;

const fs::path kSource = CALVORY_SOURCE_DIR;
const fs::path kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// Throws instead of asserting because it runs while the fixture's members are initialised, where a
// test can't yet be stopped by an ASSERT.
fs::path make_ca(const fs::path& dir) {
  auto made = run_command({(kSource / "tests/support/testca").string(), dir.string()});
  if (made.exit_code != 0) throw std::runtime_error("testca failed");
  return dir;
}

CertPtr first_cert(const fs::path& pem) {
  const std::string text = read_file(pem);
  // The BIO reads straight from the string without copying it, so the text has to outlive it. Only
  // the first certificate is taken; the result is null if there is none.
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  CertPtr cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return cert;
}

bool verifies(X509_STORE* store, X509* leaf) {
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  // No extra certificates are passed in, so the issuer has to come from the store.
  // X509_verify_cert can also return a negative value on error, hence the comparison with 1.
  const bool ok = X509_STORE_CTX_init(ctx, store, leaf, nullptr) == 1 && X509_verify_cert(ctx) == 1;
  X509_STORE_CTX_free(ctx);
  return ok;
}

// Members are initialised in the order they are declared: the directory, then the authorities made
// in it, then what is read from their files. Moving one up would use a path not yet set.
class CaBundleTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Two authorities of the same name; only `signer` issued the server's certificate.
  fs::path signer = make_ca(dir.path() / "signer");
  fs::path namesake = make_ca(dir.path() / "namesake");
  CertPtr leaf = first_cert(signer / "server.pem");
  std::string signer_pem = read_file(signer / "ca.pem");
  std::string namesake_pem = read_file(namesake / "ca.pem");

  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = dir.path() / name;
    write_file(path, text);
    return path;
  }
};

TEST_F(CaBundleTest, ParsesOnlyTheAuthoritiesOfTheNameAsked) {
  // The namesake first, the system's authorities in between, when there are any.
  const std::string system = fs::exists(kSystemBundle) ? read_file(kSystemBundle) : "";
  // The added line break keeps the signer's opening marker at the start of a line even if the
  // system bundle doesn't end with one.
  const fs::path file = write("bundle.pem", namesake_pem + system + "\n" + signer_pem);
  auto bundle = CaBundle::index(file.string());
  ASSERT_TRUE(bundle);
  EXPECT_GE(bundle->size(), 2u);

  StorePtr store(X509_STORE_new());
  ASSERT_TRUE(bundle->attach(store.get()));
  ASSERT_TRUE(bundle->attach(store.get()));  // a second attach finds the first
  EXPECT_TRUE(verifies(store.get(), leaf.get()));
  // The issuer is looked up by name, and two authorities carry that name, so both are parsed: the
  // first alone has the wrong key. The system's certificates in between stay unparsed.
  EXPECT_EQ(bundle->parsed(), 2u);

  // A later connection's fresh store gets them too, without parsing them again.
  StorePtr fresh(X509_STORE_new());
  ASSERT_TRUE(bundle->attach(fresh.get()));
  EXPECT_TRUE(verifies(fresh.get(), leaf.get()));
  EXPECT_EQ(bundle->parsed(), 2u);

  const fs::path without = write("without.pem", namesake_pem + system);
  auto other = CaBundle::index(without.string());
  ASSERT_TRUE(other);
  StorePtr untrusted(X509_STORE_new());
  ASSERT_TRUE(other->attach(untrusted.get()));
  // A matching name isn't enough: the namesake is found, but its key didn't sign the certificate.
  EXPECT_FALSE(verifies(untrusted.get(), leaf.get()));
}

TEST_F(CaBundleTest, TrustsWhatOpenSslsOwnLoadingTrusts) {
  std::string crlf;
  for (char c : signer_pem) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string corrupt = signer_pem;
  // The first line break ends the opening marker, so this lands on the tenth character of the
  // body, where "*" is outside the base64 alphabet.
  corrupt[corrupt.find('\n') + 10] = '*';
  const std::string trusted = run_command({"openssl", "x509", "-trustout"}, signer_pem).out;

  struct Case {
    const char* name;
    std::string text;
    bool indexed;  // else loaded whole
  };
  // The substr(28) removes the original opening line, 27 characters and its line break, so that
  // the altered marker replaces it.
  const Case cases[] = {
      {"comments around", "# one\n" + namesake_pem + "# two\n" + signer_pem + "# end\n", true},
      {"line ends CRLF", crlf, true},
      {"marker inside a line", "x" + signer_pem, false},
      {"text after the marker", "-----BEGIN CERTIFICATE----- x\n" + signer_pem.substr(28), false},
      {"body not base64", corrupt, false},
      {"block not closed", signer_pem + "-----BEGIN CERTIFICATE-----\nMIIB\n", false},
      {"trusted form", trusted, false},
      {"no certificate", "nothing here\n", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = write("case.pem", c.text);
    // Refusing to index isn't yet a failure to load; the comparison below covers what
    // add_trust_anchors then makes of the file.
    EXPECT_EQ(static_cast<bool>(CaBundle::index(file.string())), c.indexed);

    StorePtr eager(X509_STORE_new());
    // OpenSSL's own outcome is the yardstick and isn't written into the table. Loading and
    // verifying are joined, so the two sides may fail at different steps and still agree.
    const bool eager_ok =
        X509_STORE_load_file(eager.get(), file.c_str()) == 1 && verifies(eager.get(), leaf.get());
    TrustSources sources;
    sources.file = file.string();
    StorePtr ours(X509_STORE_new());
    const bool ours_ok = add_trust_anchors(ours.get(), sources) && verifies(ours.get(), leaf.get());
    EXPECT_EQ(ours_ok, eager_ok);
  }

  TrustSources missing;
  missing.file = (dir.path() / "missing.pem").string();
  StorePtr store(X509_STORE_new());
  // A missing file has to be reported, as an empty store would only show up later as failed
  // verifications.
  EXPECT_FALSE(add_trust_anchors(store.get(), missing));
}

}  // namespace
