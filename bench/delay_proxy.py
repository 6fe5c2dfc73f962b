#!/usr/bin/env python3
"""A TCP proxy that delays each direction by a fixed time, for timing the app
over a slow network where the kernel has no netem.

    delay_proxy.py --listen ADDRESS --to ADDRESS --delay-ms 40 --port P [--port P ...]
                   [--ready FILE] [--log FILE]

Listens on ADDRESS:P for each P and forwards every connection to the same port
at the --to address. Bytes in either direction are handed on --delay-ms after
they arrive, in order, so a request and its answer cost one round trip of
twice the delay.

A connection's handshake happens in the kernel before this program sees the
connection, so it cannot be delayed as such. It is charged instead: the
client's bytes leave for the server no earlier than one round trip after the
connection was accepted, as they could not have been sent before the
handshake's round trip was over.

Writes FILE (--ready) once listening; appends "accept PORT" to --log for each
connection, so that a run can count the connections it opened.
"""
import argparse
import asyncio
import socket
import sys


async def relay(reader, writer, delay, not_before):
    """Copies reader to writer, each piece `delay` seconds after it arrived
    (and no earlier than `not_before` plus the delay)."""
    loop = asyncio.get_running_loop()
    pieces = asyncio.Queue()

    async def take():
        try:
            while True:
                data = await reader.read(65536)
                await pieces.put((max(loop.time(), not_before) + delay, data))
                if not data:
                    return
        except (ConnectionError, OSError):
            await pieces.put((loop.time(), None))

    async def give():
        while True:
            due, data = await pieces.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                writer.transport.abort()
                return
            if not data:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            await writer.drain()

    taker = asyncio.ensure_future(take())
    try:
        await give()
    except (ConnectionError, OSError):
        pass
    finally:
        taker.cancel()


async def serve(client_reader, client_writer, to, port, delay, log):
    loop = asyncio.get_running_loop()
    accepted = loop.time()
    if log:
        log.write(f"accept {port}\n")
        log.flush()
    try:
        server_reader, server_writer = await asyncio.open_connection(to, port)
    except OSError:
        client_writer.transport.abort()
        return
    await asyncio.gather(
        relay(client_reader, server_writer, delay, accepted + 2 * delay),
        relay(server_reader, client_writer, delay, accepted),
        return_exceptions=True,
    )
    for writer in (client_writer, server_writer):
        writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", required=True)
    parser.add_argument("--to", default="127.0.0.1")
    parser.add_argument("--delay-ms", type=float, required=True)
    parser.add_argument("--port", type=int, action="append", required=True)
    parser.add_argument("--ready")
    parser.add_argument("--log")
    args = parser.parse_args()
    delay = args.delay_ms / 1000.0
    log = open(args.log, "a") if args.log else None
    servers = []
    for port in args.port:
        servers.append(await asyncio.start_server(
            lambda r, w, port=port: serve(r, w, args.to, port, delay, log),
            args.listen, port, family=socket.AF_INET, reuse_address=True))
    if args.ready:
        with open(args.ready, "w") as ready:
            ready.write("listening\n")
    await asyncio.gather(*(s.serve_forever() for s in servers))


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
