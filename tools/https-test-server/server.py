#!/usr/bin/env python3
"""Loopback file server for the client's tests: HTTPS and plain HTTP listeners over one
document folder, a request log, and per-path scripts of misbehaviour set through
POST /__control. The protocol is described in README.md beside this file."""

import argparse
import hashlib
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONTROL_PATH = "/__control"
COPY_CHUNK = 1 << 20


class ServerState:
    """Scripts and request log shared by every listener; guarded by one lock."""

    def __init__(self, root, log_file):
        self.root = os.path.realpath(root)
        self.lock = threading.Lock()
        self.scripts = {}  # path -> list of [step, remaining uses or 0 for always]
        self.requests = []  # [listener, method, target, path, range or None, body bytes sent]
        self.log_file = log_file

    def set_script(self, path, steps):
        queue = []
        for step in steps:
            if not isinstance(step, dict):
                raise ValueError("every step is a JSON object")
            times = int(step.get("times", 1))
            if times < 0:
                raise ValueError("times must be 0 (always) or more")
            if "trickle_bytes" in step and int(step["trickle_bytes"]) < 1:
                raise ValueError("trickle_bytes must be 1 or more")
            queue.append([step, times])
        with self.lock:
            if queue:
                self.scripts[path] = queue
            else:
                self.scripts.pop(path, None)

    def next_step(self, path):
        with self.lock:
            queue = self.scripts.get(path)
            if not queue:
                return {}
            step, remaining = queue[0]
            if remaining == 1:
                queue.pop(0)
            elif remaining > 1:
                queue[0][1] = remaining - 1
            return step

    def record(self, listener, method, target, path, range_header):
        """Logs a request; returns its row, whose body count add_sent keeps up to date."""
        row = [listener, method, target, path, range_header, 0]
        with self.lock:
            self.requests.append(row)
        if self.log_file:
            line = "%.3f\t%s\t%s\t%s\t%s\n" % (time.time(), listener, method, target,
                                               "" if range_header is None else range_header)
            with self.lock:
                with open(self.log_file, "a", encoding="utf-8") as out:
                    out.write(line)
        return row

    def add_sent(self, row, count):
        with self.lock:
            row[5] += count

    def log_lines(self, path=None, prefix=None):
        with self.lock:
            rows = list(self.requests)
        lines = []
        for listener, method, target, row_path, range_header, sent in rows:
            if path is not None and row_path != path:
                continue
            if prefix is not None and not row_path.startswith(prefix):
                continue
            lines.append("\t".join([listener, method, target,
                                    "" if range_header is None else range_header, str(sent)]))
        return "".join(line + "\n" for line in lines)

    def clear(self, prefix):
        with self.lock:
            for path in [p for p in self.scripts if p.startswith(prefix)]:
                del self.scripts[path]
            self.requests = [r for r in self.requests if not r[3].startswith(prefix)]


def sha256_of(file_name):
    digest = hashlib.sha256()
    with open(file_name, "rb") as source:
        for block in iter(lambda: source.read(COPY_CHUNK), b""):
            digest.update(block)
    return digest.hexdigest()


def printable(text):
    """Header values go into a tab-separated log: keep them on one field."""
    return "".join(c if 0x20 <= ord(c) < 0x7F else "\\x%02x" % ord(c) for c in text)


def parse_range(header, size):
    """(start, end inclusive) for one "bytes=" range, None to ignore it, or "unsatisfiable"."""
    if not header.startswith("bytes=") or "," in header:
        return None
    first, dash, last = header[len("bytes="):].strip().partition("-")
    if not dash:
        return None
    try:
        if first == "":
            suffix = int(last)
            if suffix <= 0:
                return "unsatisfiable"
            return (max(size - suffix, 0), size - 1)
        start = int(first)
        end = int(last) if last else size - 1
    except ValueError:
        return None
    if start >= size or end < start:
        return "unsatisfiable"
    return (start, min(end, size - 1))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TestFileServer/1"
    timeout = 120

    def log_message(self, format, *args):  # the request log replaces the default stderr lines
        pass

    # Request entry points -------------------------------------------------------------------

    def do_GET(self):
        self.handle_file_request(send_body=True)

    def do_HEAD(self):
        self.handle_file_request(send_body=False)

    def do_POST(self):
        if self.request_path() == CONTROL_PATH:
            self.handle_control()
        else:
            self.record_request()
            self.send_text(405, "method not allowed\n")

    def request_path(self):
        return urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)

    def record_request(self):
        range_header = self.headers.get("Range")
        self.log_row = self.server.state.record(
            self.server.listener, self.command, printable(self.path), self.request_path(),
            None if range_header is None else printable(range_header))

    # Control ---------------------------------------------------------------------------------

    def handle_control(self):
        state = self.server.state
        try:
            length = int(self.headers.get("Content-Length", "0"))
            command = json.loads(self.rfile.read(length).decode("utf-8") or "{}")
            op = command.get("op")
            if op == "script":
                state.set_script(command["path"], command.get("steps", []))
                self.send_json({"ok": True})
            elif op == "log":
                text = state.log_lines(command.get("path"), command.get("prefix"))
                self.send_text(200, text, "text/tab-separated-values; charset=utf-8")
            elif op == "clear":
                prefix = command.get("prefix", "")
                if not prefix.startswith("/"):
                    raise ValueError("prefix must start with /")
                state.clear(prefix)
                self.send_json({"ok": True})
            elif op == "sha256":
                file_name = self.file_for(command["path"])
                if file_name is None:
                    raise ValueError("no document at %r" % (command["path"],))
                self.send_text(200, "%s %d\n" % (sha256_of(file_name), os.path.getsize(file_name)))
            elif op == "info":
                self.send_json({"ok": True, "root": state.root, "listeners": self.server.all_listeners})
            else:
                raise ValueError("unknown op %r" % (op,))
        except (ValueError, KeyError, TypeError) as error:
            self.send_json({"ok": False, "error": str(error)}, status=400)

    # Files and scripted misbehaviour -----------------------------------------------------------

    def handle_file_request(self, send_body):
        path = self.request_path()
        if path == CONTROL_PATH + "/health":
            self.send_text(200, "ok\n")
            return
        self.record_request()
        step = self.server.state.next_step(path)
        delay = step.get("delay_ms", 0)
        if delay:
            time.sleep(delay / 1000.0)
        if "redirect" in step:
            self.send_redirect(step)
            return
        status = step.get("status")
        if status is not None and status not in (200, 206):
            self.send_scripted_error(step, path)
            return
        file_name = self.file_for(path)
        if file_name is None:
            self.send_text(404, "not found\n")
            return
        self.send_file(file_name, step, send_body)

    def file_for(self, path):
        root = self.server.state.root
        candidate = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if candidate != root and not candidate.startswith(root + os.sep):
            return None
        return candidate if os.path.isfile(candidate) else None

    def send_redirect(self, step):
        self.send_response(step.get("status", 302))
        self.send_header("Location", step["redirect"])
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_scripted_error(self, step, path):
        status = step["status"]
        body = ("scripted %d\n" % status).encode("ascii")
        self.send_response(status)
        if status == 416:
            file_name = self.file_for(path)
            if file_name is not None:
                self.send_header("Content-Range", "bytes */%d" % os.path.getsize(file_name))
        if step.get("retry_after") is not None:
            self.send_header("Retry-After", str(step["retry_after"]))
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        if step.get("close"):
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def send_file(self, file_name, step, send_body):
        size = os.path.getsize(file_name)
        wanted = parse_range(self.headers.get("Range", ""), size) if "Range" in self.headers else None
        forced = step.get("status")
        if wanted == "unsatisfiable" and forced is None:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if forced == 200 or wanted in (None, "unsatisfiable"):
            start, end = 0, size - 1
        else:
            start, end = wanted
        status = forced if forced is not None else (206 if wanted not in (None, "unsatisfiable") else 200)
        extra = int(step.get("extra_bytes", 0))
        length = max(end - start + 1, 0) + extra

        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            content_range = step.get("content_range", "bytes %d-%d/%d" % (start, end, size))
            if content_range is not None:
                self.send_header("Content-Range", content_range)
        chunked = bool(step.get("chunked"))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        if not send_body:
            return
        self.copy_body(file_name, start, length, extra, step, chunked)

    def copy_body(self, file_name, start, length, extra, step, chunked):
        drop_after = step.get("drop_after")
        stall_after = step.get("stall_after")
        stall_ms = step.get("stall_ms", 0)
        trickle_bytes = step.get("trickle_bytes")
        trickle_ms = step.get("trickle_ms", 0)
        sent = 0
        with open(file_name, "rb") as source:
            source.seek(start)
            while sent < length:
                limit = min(COPY_CHUNK, length - sent)
                for mark in (drop_after, stall_after):
                    if mark is not None and sent < mark:
                        limit = min(limit, mark - sent)
                if trickle_bytes:
                    limit = min(limit, trickle_bytes - sent % trickle_bytes)
                block = source.read(limit)
                if len(block) < limit:  # the extra bytes beyond the file's end
                    block += b"x" * (limit - len(block))
                self.write_block(block, chunked)
                sent += len(block)
                self.server.state.add_sent(self.log_row, len(block))
                if stall_after is not None and sent == stall_after and stall_ms:
                    self.wfile.flush()
                    time.sleep(stall_ms / 1000.0)
                if drop_after is not None and sent >= drop_after:
                    self.drop_connection()
                    return
                if trickle_bytes and sent % trickle_bytes == 0 and sent < length and trickle_ms:
                    self.wfile.flush()
                    time.sleep(trickle_ms / 1000.0)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")

    def write_block(self, block, chunked):
        if chunked:
            self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
        else:
            self.wfile.write(block)

    def drop_connection(self):
        # A transport break: no TLS close_notify, no end of chunked body.
        self.wfile.flush()
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    # Small replies -----------------------------------------------------------------------------

    def send_text(self, status, text, content_type="text/plain; charset=utf-8"):
        body = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, value, status=200):
        self.send_text(status, json.dumps(value) + "\n", "application/json")


class Listener(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, state, ssl_context, listener, all_listeners):
        self.state = state
        self.ssl_context = ssl_context
        self.listener = listener
        self.all_listeners = all_listeners
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread, not in accept().
        if self.ssl_context is None:
            super().finish_request(request, client_address)
            return
        request.settimeout(Handler.timeout)
        try:
            secure = self.ssl_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(secure, client_address, self)
        finally:
            secure.close()


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="document folder")
    parser.add_argument("--cert", required=True, help="server certificate chain (PEM)")
    parser.add_argument("--key", required=True, help="server private key (PEM)")
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--https-port", type=int, action="append", default=None,
                        help="HTTPS port, repeatable (default 443 and 8443)")
    parser.add_argument("--http-port", type=int, action="append", default=None,
                        help="plain HTTP port, repeatable (default 80)")
    parser.add_argument("--no-http", action="store_true", help="no plain HTTP listener at all")
    parser.add_argument("--log", help="append every request to this file")
    parser.add_argument("--ready-file", help="written once every listener accepts")
    return parser.parse_args()


def main():
    args = parse_arguments()
    https_ports = args.https_port or [443, 8443]
    http_ports = [] if args.no_http else (args.http_port or [80])
    os.makedirs(args.root, exist_ok=True)
    state = ServerState(args.root, args.log)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    names = ["https:%d" % p for p in https_ports] + ["http:%d" % p for p in http_ports]
    servers = [Listener((args.address, port), state, context, "https:%d" % port, names)
               for port in https_ports]
    servers += [Listener((args.address, port), state, None, "http:%d" % port, names)
                for port in http_ports]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    if args.ready_file:
        with open(args.ready_file, "w", encoding="utf-8") as out:
            out.write("pid=%d\n" % os.getpid())
            for name in names:
                out.write("listener=%s\n" % name)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    for server in servers:
        server.shutdown()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
