#!/usr/bin/python3
"""A real RFC 2217 client for the tests: pyserial (Debian's python3-serial)
opens rfc2217://127.0.0.1:PORT and drives the port the way a program does.
It says what it did on stdout, one line a step, and goes on to the next step
when the test writes a line to its stdin, after the test has looked at the
far end of the port.

    rfc2217_client.py PORT
"""
import sys

import serial

# Every byte value, then runs of 0xFF that Telnet must carry as they are.
PAYLOAD = bytes(range(256)) + b"\xff" * 7 + b"A\xff\xffB" + b"\xff"


def step(text):
    print(text, flush=True)
    sys.stdin.readline()


def refused(port, name, value):
    """Whether the server answered the setting with another value in force."""
    try:
        setattr(port, name, value)
    except ValueError:  # pyserial: "remote rejected value for option ..."
        return True
    return False


def main():
    port = serial.serial_for_url(f"rfc2217://127.0.0.1:{sys.argv[1]}", baudrate=9600, timeout=10)
    step("opened")

    port.baudrate = 57600
    port.stopbits = serial.STOPBITS_TWO
    port.rtscts = True
    port.dtr = True
    port.rts = False
    # A pseudo-terminal keeps eight data bits and no parity whatever it is
    # told; the server answers with what is in force, and pyserial refuses.
    seven = refused(port, "bytesize", serial.SEVENBITS)
    port.bytesize = serial.EIGHTBITS
    even = refused(port, "parity", serial.PARITY_EVEN)
    port.parity = serial.PARITY_NONE
    # It has no modem lines either: every one reads as down.
    lines = [port.cts, port.dsr, port.ri, port.cd]
    step("lines " + " ".join(str(int(line)) for line in lines) + f" refused {int(seven)} {int(even)}")

    port.stopbits = serial.STOPBITS_ONE
    port.rtscts = False
    port.write(PAYLOAD)
    port.flush()
    step("wrote " + PAYLOAD.hex())

    back = port.read(len(PAYLOAD))
    port.reset_input_buffer()
    port.reset_output_buffer()
    port.close()
    print("read " + back.hex(), flush=True)


if __name__ == "__main__":
    main()
