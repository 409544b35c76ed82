#!/usr/bin/python3
"""A local HTTPS publisher of update files, for tests and the bench.

usage: https_publisher.py <folder> <certificate.pem> <key.pem>

Serves the files of <folder> over HTTPS on a free port of 127.0.0.1 and
writes "listening <port>" on its standard output once it accepts
connections. A path under /truncated/ serves the named file with its full
Content-Length but only half of its bytes, then closes the connection; a
path under /stall/ sends half of the bytes and then nothing for a minute.
"""
import http.server
import os
import ssl
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        for prefix in ("/truncated/", "/stall/"):
            if self.path.startswith(prefix):
                self.send_half(self.path[len(prefix) - 1:], prefix == "/stall/")
                return
        super().do_GET()

    def send_half(self, published, stall):
        path = self.translate_path(published)
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        if stall:
            time.sleep(60)
        self.close_connection = True


def main():
    folder, certificate, key = sys.argv[1:4]
    os.chdir(folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("listening", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
